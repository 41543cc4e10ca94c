// The microphone list of the General settings tab.

export interface MicrophoneOption {
  value: string;
  label: string;
}

/** The entry shown for the audio input at position `index`: never an empty value. */
export function microphoneOption(device: Pick<MediaDeviceInfo, "deviceId" | "label">, index: number): MicrophoneOption {
  return {
    value: device.deviceId || `unknown-${index}`,
    label: device.label || `Microphone ${index + 1}`,
  };
}

/**
 * Asks for microphone access (only so that the device list carries ids and labels), lists the
 * audio inputs and always stops the capture's tracks. `isCurrent` false (the tab was left) means
 * the answer is dropped; a capture that arrives then is stopped at once. Failures are logged.
 */
export async function loadMicrophones(isCurrent: () => boolean): Promise<MediaDeviceInfo[] | null> {
  let stream: MediaStream | null = null;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    if (!isCurrent()) return null;
    const devices = await navigator.mediaDevices.enumerateDevices();
    return devices.filter((device) => device.kind === "audioinput");
  } catch (error) {
    console.error("Microphone access denied:", error);
    return null;
  } finally {
    stream?.getTracks().forEach((track) => track.stop());
  }
}
