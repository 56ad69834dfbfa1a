// The share record drawn as a PNG for forums that take pictures: a 960-unit
// card drawn at twice the resolution.
import { pct, type ShareRecord } from "./share";

const WIDTH = 960;
const MARGIN = 36;
const SCALE = 2;
const COLORS = { background: "#0b0e14", line: "#232b38", text: "#e9eef5", muted: "#94a1b5", faint: "#66738a", accent: "#45e0b0", ink: "#0b1210" };
const TITLE_FONT = '"Inter Tight", Roboto, system-ui, sans-serif';
const BODY_FONT = "Roboto, system-ui, sans-serif";

export const PICTURE_FAILED = "The picture could not be made.";

/** The picture's height in units. */
export const pictureHeight = (r: ShareRecord): number =>
  36 + 76 + 70 + 28 * r.actions.length + (r.classes.length > 0 ? 56 + 34 * r.classes.length : 0) + 64;

/** The text cut from its end, with "…", until it fits the width. */
export function fitted(text: string, width: number, measure: (t: string) => number): string {
  if (measure(text) <= width) return text;
  let t = text;
  while (t.length > 0) {
    t = t.slice(0, -1).trimEnd();
    if (measure(`${t}…`) <= width) return `${t}…`;
  }
  return "…";
}

function bar(g: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, radius: number, parts: { share: number; color: string }[]) {
  g.save();
  g.beginPath();
  g.roundRect(x, y, w, h, radius);
  g.fillStyle = COLORS.line;
  g.fill();
  g.clip();
  let at = x;
  for (const p of parts) {
    g.fillStyle = p.color;
    g.fillRect(at, y, p.share * w, h);
    at += p.share * w;
  }
  g.restore();
}

/** Draws the record; resolves with the PNG, or rejects with the picture's failure sentence. */
export async function sharePicture(r: ShareRecord, site: string): Promise<Blob> {
  await document.fonts?.ready;
  const height = pictureHeight(r);
  const canvas = document.createElement("canvas");
  canvas.width = WIDTH * SCALE;
  canvas.height = height * SCALE;
  const g = canvas.getContext("2d");
  if (!g) throw new Error(PICTURE_FAILED);
  g.scale(SCALE, SCALE);
  g.fillStyle = COLORS.background;
  g.fillRect(0, 0, WIDTH, height);
  const inner = WIDTH - 2 * MARGIN;
  const measure = (t: string) => g.measureText(t).width;

  g.textBaseline = "alphabetic";
  g.font = `700 28px ${TITLE_FONT}`;
  g.fillStyle = COLORS.text;
  g.fillText(fitted(r.title, inner, measure), MARGIN, 62);
  g.font = `400 17px ${BODY_FONT}`;
  g.fillStyle = COLORS.muted;
  g.fillText(fitted(r.filter ? `${r.line} · hands matching ${r.filter}` : r.line, inner, measure), MARGIN, 92);

  bar(g, MARGIN, 112, 888, 40, 8, r.actions.map((a) => ({ share: a.frequency, color: a.color })));
  g.font = `700 15px ${BODY_FONT}`;
  g.fillStyle = COLORS.ink;
  g.textAlign = "center";
  let at = MARGIN;
  for (const a of r.actions) {
    const w = a.frequency * 888;
    if (w > 56) g.fillText(pct(a.frequency, 1), at + w / 2, 137);
    at += w;
  }

  r.actions.forEach((a, i) => {
    const y = 176 + 28 * i;
    g.fillStyle = a.color;
    g.beginPath();
    g.roundRect(MARGIN, y - 11, 12, 12, 3);
    g.fill();
    g.textAlign = "left";
    g.font = `500 16px ${BODY_FONT}`;
    g.fillStyle = COLORS.text;
    g.fillText(a.label, 58, y);
    g.textAlign = "right";
    g.fillStyle = COLORS.muted;
    g.fillText(pct(a.frequency, 1), 396, y);
  });

  if (r.classes.length > 0) {
    let y = 182 + 28 * r.actions.length + 22;
    g.font = `700 12px ${BODY_FONT}`;
    g.fillStyle = COLORS.faint;
    g.textAlign = "left";
    g.fillText("MADE HAND", MARGIN, y);
    g.textAlign = "right";
    g.fillText("OF RANGE", 336, y);
    g.textAlign = "left";
    g.fillText("PLAYS", 366, y);
    y += 14;
    g.font = `400 14px ${BODY_FONT}`;
    const texts = r.classes.map((c) => c.frequency.map((f) => pct(f, 0)).join(" · "));
    const widest = Math.max(0, ...texts.map(measure));
    const barWidth = Math.max(120, WIDTH - MARGIN - widest - 16 - 366);
    r.classes.forEach((c, i) => {
      const top = y + 34 * i;
      const middle = top + 17;
      g.strokeStyle = COLORS.line;
      g.beginPath();
      g.moveTo(MARGIN, top);
      g.lineTo(WIDTH - MARGIN, top);
      g.stroke();
      g.textBaseline = "middle";
      g.font = `500 16px ${BODY_FONT}`;
      g.fillStyle = COLORS.text;
      g.textAlign = "left";
      g.fillText(c.label, MARGIN, middle);
      g.fillStyle = COLORS.muted;
      g.textAlign = "right";
      g.fillText(pct(c.share, 1), 336, middle);
      bar(g, 366, middle - 7, barWidth, 14, 7, c.frequency.map((f, k) => ({ share: f, color: r.actions[k]?.color ?? COLORS.line })));
      g.font = `400 14px ${BODY_FONT}`;
      g.textAlign = "left";
      g.fillText(fitted(texts[i] ?? "", WIDTH - MARGIN - (366 + barWidth + 16), measure), 366 + barWidth + 16, middle);
      g.textBaseline = "alphabetic";
    });
  }

  const foot = height - 26;
  g.font = `700 18px ${TITLE_FONT}`;
  g.textAlign = "left";
  g.fillStyle = COLORS.text;
  g.fillText("Quor", MARGIN, foot);
  g.fillStyle = COLORS.accent;
  g.fillText("vanta", MARGIN + measure("Quor"), foot);
  g.font = `400 14px ${BODY_FONT}`;
  g.fillStyle = COLORS.faint;
  g.textAlign = "right";
  g.fillText(site, WIDTH - MARGIN, foot);

  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob(resolve, "image/png");
    } catch {
      resolve(null);
    }
  });
  if (!blob) throw new Error(PICTURE_FAILED);
  return blob;
}
