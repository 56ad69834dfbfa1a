import { useEffect, useRef, useState } from "preact/hooks";
import { copyText } from "../core/save";
import { CHANGE_LOG_ADDRESS } from "../services/config";
import { Menu } from "../shell/Menu";
import { shareText, type ShareLayout, type ShareRecord } from "./share";

const STATUS_MS = 2500;
/** The maker's website, named in the credit line. */
const SITE = new URL(CHANGE_LOG_ADDRESS).origin;

const ENTRIES: { layout: ShareLayout; label: string; note: string }[] = [
  { layout: "twoplustwo", label: "Copy for Two Plus Two", note: "A table in [code], for the forum." },
  { layout: "reddit", label: "Copy for Reddit", note: "Markdown tables." },
  { layout: "discord", label: "Copy for Discord", note: "A table in a code block." },
];

/** "Copy for forum": the decision as text for a forum post, with a short status line. */
export function ForumMenu({ record }: { record: () => ShareRecord }) {
  const [status, setStatus] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => { if (timer.current) clearTimeout(timer.current); }, []);
  const show = (text: string) => {
    setStatus(text);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setStatus(null), STATUS_MS);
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
        ))}
      </Menu>
      {status && <span class="forum-status muted" role="status">{status}</span>}
    </span>
  );
}
