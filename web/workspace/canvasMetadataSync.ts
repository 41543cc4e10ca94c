/** Placeholder: the upkeep of the open canvas's list entry arrives with the workspace store. */
export function canvasMetadataSync(): void {}
