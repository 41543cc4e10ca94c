import { Route, Routes } from "react-router";
import { localModelAutoSync } from "@/providers/localModelAutoSync";
import { canvasMetadataSync } from "@/workspace/canvasMetadataSync";
import { UpdateNotifier } from "@/workspace/UpdateNotifier";
import { StorageWarning } from "@/workspace/storage/StorageWarning";
import { SettingsPage } from "@/workspace/SettingsPage";
import { CanvasRoute } from "@/workspace/CanvasRoute";
import { WorkspacePage } from "@/workspace/WorkspacePage";

export function App() {
  localModelAutoSync();
  canvasMetadataSync();
  return (
    <div className="font-sans">
      <UpdateNotifier />
      <StorageWarning />
      <Routes>
        <Route path="/settings" element={<SettingsPage />} />
        <Route path="/canvas" element={<CanvasRoute />} />
        <Route path="/" element={<WorkspacePage />} />
      </Routes>
    </div>
  );
}
