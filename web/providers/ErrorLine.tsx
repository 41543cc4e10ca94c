import { CircleAlertIcon } from "lucide-react";

/** A settings dialog's failure, in red under its fields. */
export function ErrorLine({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p role="alert" className="flex items-center gap-2 text-sm text-red-500">
      <CircleAlertIcon className="size-4 shrink-0" />
      {text}
    </p>
  );
}
