// The page's text faces, loaded before its first render. WebKit does not
// draw text whose web font is still loading, so a first frame drawn while one
// loads is not the page's first painted content: that waits for the second
// frame, which on a software OpenGL comes 150-650 ms later (the first
// composite is the slow one). Loaded first, the faces are in the first frame,
// and no text is laid out again when they arrive.

/** The faces the stylesheet gives the page's text; the symbol subset loads with the first suit sign. */
export const TEXT_FACES = ["400 16px Roboto", "500 16px Roboto", "700 16px Roboto", "700 16px 'Inter Tight'"];

/** A face that fails or hangs holds the page back no longer than this. */
export const FACE_WAIT_MS = 300;

export function textFacesLoaded(fonts: FontFaceSet | undefined, limitMs = FACE_WAIT_MS): Promise<void> {
  if (!fonts) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, limitMs);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    Promise.all(TEXT_FACES.map((face) => fonts.load(face))).then(done, done);
  });
}
