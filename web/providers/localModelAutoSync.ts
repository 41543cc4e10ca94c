/** Placeholder: the local model server's model sync arrives with the provider catalogue. */
export function localModelAutoSync(): void {}
