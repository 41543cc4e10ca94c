import { Button } from "@/ui/button";
import { Card } from "@/ui/card";

/** A static information card: no setting, no behaviour. */
export function PrivacySection() {
  return (
    <section className="space-y-4">
      <h2 className="text-2xl font-semibold text-(--text-main)">Privacy</h2>
      <p className="text-base text-(--text-muted-1)">
        Manage your data usage and sharing. We prioritize your privacy and activate features only with your consent.
      </p>
      <Card className="bg-(--card-bg-vector) border-0 rounded-2xl p-5 w-full">
        <div className="flex flex-col space-y-3">
          <div className="text-lg font-medium text-(--text-main) mb-2">Vector Cloud</div>
          <div className="text-sm text-(--text-muted-1) mt-1">
            Stores all your data on a cloud service to enable features like AI search and RAG.
          </div>
          <div className="text-xs text-(--text-muted-1)">Last enabled at 18/10/2025, 2:12:03 PM</div>
          <Button
            variant="secondary"
            size="sm"
            className="bg-(--color-gray-760) hover:bg-(--color-gray-btn-hover) text-(--text-main) text-base rounded-full w-36 px-5 py-2 mt-2 transition-all"
          >
            Disable
          </Button>
        </div>
      </Card>
    </section>
  );
}
