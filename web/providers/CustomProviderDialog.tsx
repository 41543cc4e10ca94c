// "Add custom provider": a user's own OpenAI-compatible service, kept only once its key works.
import { LoaderCircleIcon } from "lucide-react";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";
import { Input } from "@/ui/input";
import { Label } from "@/ui/label";
import { ErrorLine } from "./ErrorLine";

export interface CustomProviderForm {
  name: string;
  baseUrl: string;
  key: string;
  helpUrl: string;
}

export const EMPTY_CUSTOM_PROVIDER_FORM: CustomProviderForm = { name: "", baseUrl: "", key: "", helpUrl: "" };

interface CustomProviderDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  form: CustomProviderForm;
  onFormChange: (form: CustomProviderForm) => void;
  error: string | null;
  busy: boolean;
  onSave: () => void;
}

const FIELDS: readonly { field: keyof CustomProviderForm; label: string; placeholder: string; type?: string; hint?: string }[] = [
  { field: "name", label: "Name", placeholder: "My company gateway" },
  { field: "baseUrl", label: "API base URL", placeholder: "https://api.example.com/v1", hint: "HTTPS is required except for localhost." },
  { field: "key", label: "Bearer API key", placeholder: "API key", type: "password" },
  { field: "helpUrl", label: "API-key help URL (optional)", placeholder: "https://example.com/keys" },
];

export function CustomProviderDialog({ open, onOpenChange, form, onFormChange, error, busy, onSave }: CustomProviderDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-[460px]">
        <DialogHeader>
          <DialogTitle>Add custom provider</DialogTitle>
          <DialogDescription>
            Uses OpenAI-compatible <code>/models</code> and <code>/chat/completions</code> endpoints with bearer authentication.
          </DialogDescription>
        </DialogHeader>
        <div className="grid gap-4">
          {FIELDS.map(({ field, label, placeholder, type, hint }) => (
            <div key={field} className="grid gap-2">
              <Label htmlFor={`custom-provider-${field}`}>{label}</Label>
              <Input
                id={`custom-provider-${field}`}
                type={type ?? "text"}
                placeholder={placeholder}
                value={form[field]}
                onChange={(event) => onFormChange({ ...form, [field]: event.target.value })}
              />
              {hint && <p className="text-muted-foreground text-xs">{hint}</p>}
            </div>
          ))}
          <p className="text-xs text-amber-500 light:text-amber-700">This provider receives prompts and attachments sent to its selected chat models.</p>
          <ErrorLine text={error} />
        </div>
        <DialogFooter>
          <Button onClick={onSave} disabled={busy}>
            {busy && <LoaderCircleIcon className="animate-spin" />}
            {busy ? "Verifying..." : "Verify & save"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
