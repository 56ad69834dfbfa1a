import { useEffect, useRef, useState } from "preact/hooks";
import { copyPicture, copyText, saveBlob } from "../transport/save";
import { CHANGE_LOG_ADDRESS } from "../services/config";
import { Menu } from "../shell/Menu";
import { shareText, type ShareLayout, type ShareRecord } from "./share";
import { sharePicture } from "./sharePicture";

const STATUS_MS = 2500;
/** The maker's website, named in the credit line. */
const SITE = new URL(CHANGE_LOG_ADDRESS).origin;

const ENTRIES: { layout: ShareLayout; label: string; note: string }[] = [
  { layout: "twoplustwo", label: "Copy for Two Plus Two", note: "A table in [code], for the forum." },
  { layout: "reddit", label: "Copy for Reddit", note: "Markdown tables." },
  { layout: "discord", label: "Copy for Discord", note: "A table in a code block." },
];

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** "Copy for forum": the decision as text or a picture for a forum post, with a short status line. */
export function ForumMenu({ record, pictureName }: { record: () => ShareRecord; pictureName: string }) {
  const [status, setStatus] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => { if (timer.current) clearTimeout(timer.current); }, []);
  const show = (text: string) => {
    setStatus(text);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setStatus(null), STATUS_MS);
  };
  const savePicture = async (png: Promise<Blob>, said: string) => {
    try {
      if (await saveBlob(pictureName, await png)) show(said);
    } catch (e) {
      show(messageOf(e));
    }
  };
  const copyAsPicture = async () => {
    const png = sharePicture(record(), SITE);
    png.catch(() => {}); // a failure is told by whichever path reads it
    if (await copyPicture(png)) show("Picture copied: paste it into your post.");
    else await savePicture(png, "This browser cannot copy pictures, so it was saved instead.");
  };
  return (
    <span class="forum-menu">
      <Menu label="Copy for forum" title="Copy this decision for a forum post">
        {(close) => ENTRIES.map((e) => (
          <button key={e.layout} type="button" class="menu-item" role="menuitem"
            onClick={() => {
              close();
              void copyText(shareText(record(), e.layout, SITE)).then((ok) => show(ok ? "Copied: paste it into your post." : "The browser blocked copying."));
            }}>
            <strong>{e.label}</strong>
            <span class="muted"> {e.note}</span>
          </button>
        )).concat([
          <button key="copy-picture" type="button" class="menu-item" role="menuitem" onClick={() => { close(); void copyAsPicture(); }}>
            <strong>Copy as a picture</strong><span class="muted"> For posts that take images.</span>
          </button>,
          <button key="save-picture" type="button" class="menu-item" role="menuitem"
            onClick={() => { close(); void savePicture(sharePicture(record(), SITE), "Picture saved."); }}>
            <strong>Save as a picture</strong><span class="muted"> A PNG file to upload.</span>
          </button>,
        ])}
      </Menu>
      {status && <span class="forum-status muted" role="status">{status}</span>}
    </span>
  );
}
