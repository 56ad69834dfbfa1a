// Request frames and answer bodies, for the window test's page and worker.
export function frame(op, arg = 0, payload = new Uint8Array()) {
  const body = new Uint8Array(12 + payload.length);
  const view = new DataView(body.buffer);
  view.setUint32(0, op, true);
  view.setUint32(4, arg, true);
  view.setUint32(8, payload.length, true);
  body.set(payload, 12);
  return body;
}

export function decode(bytes) {
  if (bytes.length < 12) return { code: NaN, text: "" };
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const n = view.getUint32(8, true);
  return {
    code: Number(view.getBigInt64(0, true)),
    text: new TextDecoder().decode(bytes.subarray(12, 12 + n)),
  };
}

export function isStartAnswer(status, bytes) {
  return status === 200 && bytes.length === 12 && bytes.every((b) => b === 0);
}

export function isSystemAnswer(status, bytes) {
  const { code, text } = decode(bytes);
  try {
    const json = JSON.parse(text);
    return status === 200 && code === 0 && json.logicalCores > 0 && json.threads > 0;
  } catch {
    return false;
  }
}
