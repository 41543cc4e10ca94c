// A yes/no question in a modal of the UI kit, whose answer the caller awaits.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { Button } from "@/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/ui/dialog";

interface Question {
  text: string;
  confirmLabel: string;
}

export function useConfirmation(title: string): { ask: (text: string, confirmLabel: string) => Promise<boolean>; dialog: ReactNode } {
  const [question, setQuestion] = useState<Question | null>(null);
  const answer = useRef<((yes: boolean) => void) | null>(null);

  const settle = useCallback((yes: boolean) => {
    const resolve = answer.current;
    answer.current = null;
    setQuestion(null);
    resolve?.(yes);
  }, []);

  const ask = useCallback(
    (text: string, confirmLabel: string) =>
      new Promise<boolean>((resolve) => {
        // A question still open when another is asked is answered no.
        answer.current?.(false);
        answer.current = resolve;
        setQuestion({ text, confirmLabel });
      }),
    [],
  );

  const dialog = (
    <Dialog open={question !== null} onOpenChange={(open) => !open && settle(false)}>
      <DialogContent className="sm:max-w-[425px]">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{question?.text}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={() => settle(false)}>
            Cancel
          </Button>
          <Button variant="destructive" onClick={() => settle(true)}>
            {question?.confirmLabel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
  return { ask, dialog };
}
