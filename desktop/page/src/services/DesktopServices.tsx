import { useEffect, useState } from "preact/hooks";
import { Dialog } from "../shell/Dialog";
import { Menu } from "../shell/Menu";
import { CHANGE_LOG_ADDRESS, SUPPORT_ADDRESS, VERSION } from "./config";
import {
  diagnosticsNow,
  feedbackAddress,
  gatherSystem,
  interceptOutsideLinks,
  openExternal,
  updateCheck,
  updateInstall,
  type UpdateInfo,
} from "./host";

/** How long after the first render the page asks for an update. */
export const UPDATE_CHECK_DELAY_MS = 8_000;

/** Read and written under its full name: the older prefix is not carried over. */
export const WELCOMED_KEY = "quorvanta.desktop-welcomed.v1";

/** Whether the welcome opens by itself: its key is absent, and storage could be read at all. */
export function welcomeDue(): boolean {
  try {
    const store = globalThis.localStorage;
    if (!store) return false;
    return store.getItem(WELCOMED_KEY) === null;
  } catch {
    return false;
  }
}

function markWelcomed(): void {
  try {
    globalThis.localStorage?.setItem(WELCOMED_KEY, "1");
  } catch {
    // The welcome then shows once more next time; nothing else depends on it.
  }
}

export const WELCOME_STEPS: { title: string; text: string }[] = [
  {
    title: "Set up a spot",
    text: "Preflop, Edit spot: players, stacks, rake, the bet sizes and the accuracy. The foot of the panel says how much memory it needs.",
  },
  {
    title: "Solve",
    text: "Solve this spot. It runs until you press Stop; the top bar shows how much the play still moves, and it falls as the solve settles.",
  },
  {
    title: "Study",
    text: "Click the actions on the left to walk the line. Hands, Grid, Graphs and Breakdown show the decision on screen; the filter narrows any of them.",
  },
  { title: "Train", text: "Train deals you hands at a decision of your choice and grades your answer against the solve." },
  {
    title: "To the flop",
    text: 'An action marked "to the flop" opens a flop from that line in Postflop, with both ranges, the pot and the stacks filled in.',
  },
  {
    title: "Save",
    text: "File, Save keeps the whole solve, to open and solve on later. File also opens MonkerSolver preflop saves.",
  },
];

function Welcome({ onClose }: { onClose: () => void }) {
  return (
    <Dialog title="Getting started" onClose={onClose} width={600}>
      <ol class="welcome-steps">
        {WELCOME_STEPS.map((s) => (
          <li key={s.title}>
            <strong>{s.title}.</strong> {s.text}
          </li>
        ))}
      </ol>
      <p class="muted">Postflop has its own guide: Postflop, Guide. This list is under Help in the top bar.</p>
      <div class="dialog-actions">
        <button type="button" class="primary" data-autofocus onClick={onClose}>
          Start
        </button>
      </div>
    </Dialog>
  );
}

type UpdateState = "closed" | "asking" | "busy" | { failure: string };

function UpdateDialog({ update, state, onInstall, onClose }: {
  update: UpdateInfo;
  state: Exclude<UpdateState, "closed">;
  onInstall: () => void;
  onClose: () => void;
}) {
  const busy = state === "busy";
  return (
    <Dialog title={`Update to Quorvanta ${update.version}`} onClose={() => !busy && onClose()} closeOnBackdrop={false}>
      {update.notes !== null && <p>{update.notes}</p>}
      <p>
        The window closes, the update installs and Quorvanta starts again. A solve that is running stops: save it
        first under File if you want to carry on with it.
      </p>
      {typeof state === "object" && (
        <p class="error" role="alert">
          {state.failure}
        </p>
      )}
      <div class="dialog-actions">
        <button type="button" class="primary" disabled={busy} onClick={onInstall}>
          {busy ? "Downloading\u2026" : "Update now"}
        </button>
        <button type="button" disabled={busy} onClick={onClose}>
          Later
        </button>
      </div>
    </Dialog>
  );
}

function Diagnostics({ text, onClose }: { text: string; onClose: () => void }) {
  return (
    <Dialog title="Diagnostics" onClose={onClose}>
      <pre class="diagnostics">{text}</pre>
      <div class="dialog-actions">
        <button type="button" class="primary" data-autofocus onClick={onClose}>
          Close
        </button>
      </div>
    </Dialog>
  );
}

/**
 * Writes to the clipboard, which the web view allows only while the click
 * that asked still counts as the user's: the write must start before any
 * await. A text not known yet goes as a promise inside a ClipboardItem, which
 * the web view resolves later under the same click; without ClipboardItem it
 * is awaited and written after all, which the web view may refuse.
 */
function copyText(text: string | Promise<string>): Promise<boolean> {
  try {
    const clipboard = navigator.clipboard;
    if (!clipboard) return Promise.resolve(false);
    if (typeof text === "string") return clipboard.writeText(text).then(() => true, () => false);
    if (typeof ClipboardItem === "function" && typeof clipboard.write === "function") {
      const blob = text.then((t) => new Blob([t], { type: "text/plain" }));
      return clipboard.write([new ClipboardItem({ "text/plain": blob })]).then(() => true, () => false);
    }
    return text.then((t) => clipboard.writeText(t)).then(() => true, () => false);
  } catch {
    return Promise.resolve(false);
  }
}

const HELP_ITEMS = [
  { id: "welcome", title: "Getting started", hint: "Six steps from a spot to a solve you can study and train with." },
  {
    id: "feedback",
    title: "Send feedback",
    hint: `An email to ${SUPPORT_ADDRESS}: what you like, what is missing, what went wrong.`,
  },
  {
    id: "diagnostics",
    title: "Copy diagnostics",
    hint: "Copies the version and this PC's memory and cores, to paste into an email when something goes wrong.",
  },
  { id: "changes", title: "What's new", hint: `Version ${VERSION}. The changes are listed on the Quorvanta web site.` },
] as const;

type HelpAction = (typeof HELP_ITEMS)[number]["id"];

/**
 * The desktop program's services in the mode bar: the update button and its
 * dialog, the Help menu with the welcome and the diagnostics. While mounted
 * it sends outside links to the browser and runs the update check once.
 */
export function DesktopServices() {
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [updateState, setUpdateState] = useState<UpdateState>("closed");
  const [welcome, setWelcome] = useState(welcomeDue);
  const [diagnostics, setDiagnostics] = useState<string | null>(null);

  useEffect(() => interceptOutsideLinks(document), []);

  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      void updateCheck().then((r) => {
        if (live && r?.available) setUpdate((kept) => kept ?? r.available);
      });
    }, UPDATE_CHECK_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, []);

  const install = () => {
    setUpdateState("busy");
    updateInstall().then(
      // The program ends on success; an answer that does arrive changes nothing.
      () => {},
      (e: unknown) => setUpdateState({ failure: e instanceof Error ? e.message : String(e) }),
    );
  };

  const act = (action: HelpAction) => {
    switch (action) {
      case "welcome":
        setWelcome(true);
        break;
      case "feedback":
        openExternal(feedbackAddress());
        break;
      case "diagnostics": {
        // Asked only now: reading the engine's facts may start the preflop engine, which opening the menu must not.
        // The copy takes the text as it comes, within this click.
        const text = gatherSystem().then(diagnosticsNow);
        void copyText(text).then(async (copied) => {
          setDiagnostics(copied ? `Copied. Paste it into your email to ${SUPPORT_ADDRESS}.` : await text);
        });
        break;
      }
      case "changes":
        openExternal(CHANGE_LOG_ADDRESS);
        break;
    }
  };

  return (
    <>
      {update && (
        <button type="button" class="update" title={update.notes ?? undefined} onClick={() => setUpdateState("asking")}>
          Update to {update.version}
        </button>
      )}
      <Menu label="Help">
        {(close) =>
          HELP_ITEMS.map((item) => (
            <button
              key={item.id}
              type="button"
              role="menuitem"
              class="menu-item help-item"
              onClick={() => {
                close();
                act(item.id);
              }}
            >
              <strong>{item.title}</strong>
              <span class="muted">{item.hint}</span>
            </button>
          ))
        }
      </Menu>
      {update && updateState !== "closed" && (
        <UpdateDialog update={update} state={updateState} onInstall={install} onClose={() => setUpdateState("closed")} />
      )}
      {welcome && (
        <Welcome
          onClose={() => {
            markWelcomed();
            setWelcome(false);
          }}
        />
      )}
      {diagnostics !== null && <Diagnostics text={diagnostics} onClose={() => setDiagnostics(null)} />}
    </>
  );
}
