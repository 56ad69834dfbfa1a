// Checks, from inside the window, what the page will need of the web view and
// the desktop program, and reports to the test program.
import { endpointAddress } from "/transport.js";
import { decode, frame, isStartAnswer, isSystemAnswer } from "/frames.js";

const results = [];
function check(name, pass, detail = "") {
  results.push(`${pass ? "PASS" : "FAIL"} ${name}${detail === "" ? "" : ": " + detail}`);
  document.getElementById("log").textContent = results.join("\n");
  return pass;
}

// Reported, not judged: WebKitGTK grants cross-origin isolation only to
// pages it loads over http(s), never to a custom scheme's page.
function note(name, value) {
  results.push(`INFO ${name}: ${value}`);
}

async function post(endpoint, op, payload = new Uint8Array()) {
  const response = await fetch(endpointAddress(endpoint), {
    method: "POST",
    headers: { "Content-Type": "text/plain" },
    body: frame(op, 0, payload),
  });
  return { status: response.status, bytes: new Uint8Array(await response.arrayBuffer()) };
}

function withTimeout(promise, ms, what) {
  return Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error(`${what} timed out`)), ms)),
  ]);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function attempt(name, body) {
  try {
    await body();
  } catch (e) {
    check(name, false, String(e));
  }
}

async function run() {
  await attempt("no engine before start", async () => {
    const r = await post("threeway", 22);
    check("no engine before start", r.status === 503 && r.bytes.length === 0, `status ${r.status}`);
  });

  await attempt("operation 0", async () => {
    const r = await post("engine", 0);
    check("operation 0", isStartAnswer(r.status, r.bytes), `status ${r.status}, ${r.bytes.length} bytes`);
  });

  await attempt("system JSON", async () => {
    const r = await post("engine", 22);
    check("system JSON", isSystemAnswer(r.status, r.bytes), decode(r.bytes).text);
  });

  await attempt("three-way endpoint", async () => {
    const start = await post("threeway", 0);
    check("three-way engine started", isStartAnswer(start.status, start.bytes), `status ${start.status}`);
    const spot = '{"players":3,"board":"Jh Td 4c","pot":900,"stack":1,"ranges":["AhAd7s6s","KcQsJdTh","9h8h7c5c"]}';
    const created = decode((await post("threeway", 71, new TextEncoder().encode(spot))).bytes);
    check("three-way create", created.code === 0 && JSON.parse(created.text).hands.join() === "1,1,1", created.text);
    const status = decode((await post("threeway", 73)).bytes);
    check("three-way status", status.code === 0 && JSON.parse(status.text).iteration === 0, status.text);
  });

  await attempt("preflop endpoint", async () => {
    const start = await post("preflop", 0);
    check("preflop engine started", isStartAnswer(start.status, start.bytes), `status ${start.status}`);
    // The class table: 16,432 classes of five bytes each.
    const r = await post("preflop", 45);
    const answer = decode(r.bytes);
    const length = r.bytes.length >= 12 ? new DataView(r.bytes.buffer).getUint32(8, true) : -1;
    check("preflop class table", r.status === 200 && answer.code === 0 && length === 82160, `status ${r.status}, ${length} bytes`);
  });

  await attempt("module worker", async () => {
    const worker = new Worker("/worker.js", { type: "module" });
    const answer = await withTimeout(
      new Promise((resolve, reject) => {
        worker.onmessage = (e) => resolve(e.data);
        worker.onerror = (e) => reject(new Error(e.message || "worker failed to load"));
        worker.postMessage("go");
      }),
      15000,
      "the worker",
    );
    worker.terminate();
    if (answer.error) throw new Error(answer.error);
    check("synchronous operation 0 from a module worker", isStartAnswer(answer.start.status, answer.start.bytes));
    check("synchronous system JSON from a module worker", isSystemAnswer(answer.system.status, answer.system.bytes),
      decode(answer.system.bytes).text);
    check("SharedArrayBuffer in a module worker", answer.sharedMemory === true, String(answer.sharedMemory));
    note("crossOriginIsolated in the worker", answer.isolated);
  });

  check("SharedArrayBuffer on the page", typeof SharedArrayBuffer === "function");
  note("crossOriginIsolated on the page", self.crossOriginIsolated);
  await attempt("isolation headers", async () => {
    const r = await fetch("/index.html");
    check("isolation headers on the page's files",
      r.headers.get("Cross-Origin-Opener-Policy") === "same-origin" &&
        r.headers.get("Cross-Origin-Embedder-Policy") === "require-corp");
  });

  await attempt("foreign origin refused", async () => {
    // A sandboxed frame has an opaque origin: its request is not the app's.
    const frameElement = document.createElement("iframe");
    frameElement.sandbox = "allow-scripts";
    frameElement.style.display = "none";
    frameElement.srcdoc = `<script>
      fetch("${endpointAddress("engine")}", { method: "POST", body: new Uint8Array(12) })
        .then((r) => parent.postMessage({ status: r.status }, "*"),
              (e) => parent.postMessage({ error: String(e) }, "*"));
    </scr` + `ipt>`;
    const reply = new Promise((resolve) => {
      self.addEventListener("message", (e) => resolve(e.data), { once: true });
    });
    document.body.appendChild(frameElement);
    const answer = await withTimeout(reply, 5000, "the sandboxed frame");
    check("foreign origin refused", answer.status === 403 || answer.error !== undefined,
      answer.error ?? `status ${answer.status}`);
    frameElement.remove();
  });

  await attempt("local storage", async () => {
    const key = "quorvanta.window-test.v1";
    const before = localStorage.getItem(key);
    const token = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
    localStorage.setItem(key, token);
    check("local storage", localStorage.getItem(key) === token, `stored-before=${before} stored-now=${token}`);
  });

  // Navigation away is refused: were it allowed, this page would be gone
  // (the endpoint answers such a request at once) and no verdict would come.
  for (const href of [endpointAddress("engine"), "https://example.invalid/"]) {
    const link = document.createElement("a");
    link.href = href;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }
  window.open("https://example.invalid/");
  await sleep(700);
  check("still on the app's page", location.href.startsWith(location.origin + "/"), location.href);

  const ok = !results.some((line) => line.startsWith("FAIL"));
  window.webkit.messageHandlers.quorvantaTest.postMessage({ ok, report: results.join("\n") });
}

run().catch((e) =>
  window.webkit.messageHandlers.quorvantaTest.postMessage({ ok: false, report: `FAIL test page: ${e}` }),
);
