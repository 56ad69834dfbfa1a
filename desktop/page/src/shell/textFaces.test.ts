import { afterEach, expect, it, vi } from "vitest";
import { FACE_WAIT_MS, TEXT_FACES, textFacesLoaded } from "./textFaces";

afterEach(() => vi.useRealTimers());

const fontsWhose = (load: (face: string) => Promise<unknown>) => ({ load }) as unknown as FontFaceSet;

it("asks for every text face and goes on once they are loaded, or one failed", async () => {
  for (const outcome of ["loaded", "failed"] as const) {
    const asked: string[] = [];
    await textFacesLoaded(fontsWhose((face) => (asked.push(face), outcome === "loaded" ? Promise.resolve([]) : Promise.reject(new Error("no font")))), 60_000);
    expect(asked).toEqual(TEXT_FACES);
  }
});

it("goes on after the limit when a face never arrives, and at once with no font set", async () => {
  vi.useFakeTimers();
  let settled = false;
  void textFacesLoaded(fontsWhose(() => new Promise(() => {}))).then(() => (settled = true));
  await vi.advanceTimersByTimeAsync(FACE_WAIT_MS - 1);
  expect(settled).toBe(false);
  await vi.advanceTimersByTimeAsync(1);
  expect(settled).toBe(true);
  vi.useRealTimers();
  await textFacesLoaded(undefined);
});
