// A file dropped anywhere but a drop zone would make the web view navigate to it and leave the
// page. Only drags that carry files are stopped, so text dropped into a field still works.
function carriesFiles(event: DragEvent): boolean {
  return event.dataTransfer?.types.includes("Files") ?? false;
}

function guard(event: DragEvent): void {
  if (carriesFiles(event)) event.preventDefault();
}

let installed = false;

export function installFileDropGuard(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.addEventListener("dragover", guard);
  window.addEventListener("drop", guard);
}
