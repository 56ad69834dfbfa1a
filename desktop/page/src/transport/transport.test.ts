import { afterEach, describe, expect, it, vi } from "vitest";
import { endpointAddress } from "./endpoint.js";
import { decodeAnswer, encodeFrame, fromUtf8, utf8 } from "./frame";
import { EngineFailure, postFrame, postPreflop, postThreeWay } from "./postFrame";
import { chooseOpenFile, chooseSaveFile, fileSize, folderOf, hostFileBlob, writeFile, WRITE_PIECE_BYTES } from "./files";

function answer(code: number, bytes: Uint8Array = new Uint8Array(), trailing = 0): Uint8Array<ArrayBuffer> {
  const body = new Uint8Array(12 + bytes.length + trailing);
  const view = new DataView(body.buffer);
  view.setBigInt64(0, BigInt(code), true);
  view.setUint32(8, bytes.length, true);
  body.set(bytes, 12);
  return body;
}

type Sent = { url: string; op: number; arg: number; payload: Uint8Array; contentType: string | null };

/** Replaces fetch: records each request and answers from `reply`. */
function serve(reply: (sent: Sent) => Response | Promise<Response>) {
  const sent: Sent[] = [];
  vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
    const body = init.body as Uint8Array;
    const view = new DataView(body.buffer, body.byteOffset, body.byteLength);
    const s = {
      url,
      op: view.getUint32(0, true),
      arg: view.getUint32(4, true),
      payload: body.subarray(12, 12 + view.getUint32(8, true)),
      contentType: new Headers(init.headers).get("Content-Type"),
    };
    sent.push(s);
    return reply(s);
  });
  return sent;
}

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("frames", () => {
  it("writes operation, argument and payload length little-endian", () => {
    expect([...encodeFrame(0x0102, 7, new Uint8Array([9, 8]))]).toEqual([2, 1, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 9, 8]);
  });

  it.each([
    ["success with a number", answer(42, utf8("ok")), 42, "ok"],
    ["a refusal", answer(-1, utf8("No such session.")), -1, "No such session."],
    ["bytes after the announced length are ignored", answer(0, utf8("ab"), 5), 0, "ab"],
  ])("%s", (_, body, code, text) => {
    const a = decodeAnswer(body);
    expect(a?.code).toBe(code);
    expect(fromUtf8(a?.bytes ?? new Uint8Array())).toBe(text);
  });

  it.each([
    ["shorter than the header", new Uint8Array(11)],
    ["shorter than it announces", answer(0, utf8("abc")).subarray(0, 14)],
  ])("%s cannot be read", (_, body) => {
    expect(decodeAnswer(body)).toBeNull();
  });
});

describe("postFrame", () => {
  it.each([
    ["preflop", postPreflop, endpointAddress("preflop")],
    ["three-way", postThreeWay, endpointAddress("threeway")],
  ])("%s: failure texts, refusals and answers", async (label, post, address) => {
    serve(() => Promise.reject(new TypeError("Load failed")));
    await expect(post(22)).rejects.toEqual(new EngineFailure(`The ${label} engine could not be reached.`));
    serve(() => new Response(new Uint8Array(), { status: 503 }));
    const stopped = await post(22).catch((e: unknown) => e);
    expect(stopped).toBeInstanceOf(EngineFailure);
    expect((stopped as Error).message).toBe(`The ${label} engine stopped, most likely for want of memory.`);

    const refusal = "Le fichier « x » n’existe pas.";
    serve(() => new Response(answer(-1, utf8(refusal))));
    const refused = await post(22).catch((e: unknown) => e);
    expect(refused).not.toBeInstanceOf(EngineFailure);
    expect((refused as Error).message).toBe(refusal);

    // A file the host could not read is told in plain words.
    serve(() => new Response(answer(-1, utf8("No such file or directory (os error 2)"))));
    const missing = await post(61).catch((e: unknown) => e);
    expect((missing as Error).message).toBe("there is no such file");

    const sent = serve(() => new Response(answer(3, utf8("{}"))));
    expect(fromUtf8(await post(40, utf8("x")))).toBe("{}");
    expect(sent[0]).toMatchObject({ url: address, op: 40, arg: 0, contentType: "text/plain" });
    expect(fromUtf8(sent[0]?.payload ?? new Uint8Array())).toBe("x");
  });

  it("an answer cut short is a lost engine", async () => {
    serve(() => new Response(answer(0, utf8("abcdef")).subarray(0, 14)));
    await expect(postFrame("preflop://localhost/", "preflop", 22)).rejects.toBeInstanceOf(EngineFailure);
  });
});

describe("host files", () => {
  it.each([
    ["/home/ana/solves/flop.plosolve", "/home/ana/solves/"],
    ["C:\\Users\\ana\\flop.plosolve", "C:\\Users\\ana\\"],
    ["flop.plosolve", ""],
    ["/flop", "/"],
  ])("folder of %s", (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it("save dialog: sends the stored folder and name, remembers the new folder, empty text is a cancel", async () => {
    localStorage.setItem("postflop-save-folder", "/home/ana/");
    const sent = serve(() => new Response(answer(0, utf8("/tmp/spots/a.plospot"))));
    expect(await chooseSaveFile("a.plospot")).toBe("/tmp/spots/a.plospot");
    expect(sent[0]?.op).toBe(61);
    expect(sent[0]?.url).toBe(endpointAddress("preflop"));
    expect(fromUtf8(sent[0]?.payload ?? new Uint8Array())).toBe("/home/ana/\na.plospot");
    expect(localStorage.getItem("postflop-save-folder")).toBe("/tmp/spots/");
    serve(() => new Response(answer(0)));
    expect(await chooseSaveFile("b")).toBeNull();
    expect(localStorage.getItem("postflop-save-folder")).toBe("/tmp/spots/");
  });

  it("open dialog: the folder alone, or four lines with options", async () => {
    const sent = serve(() => new Response(answer(0)));
    expect(await chooseOpenFile()).toBeNull();
    await chooseOpenFile({ title: "Open ranges", name: "Range text", extensions: ["txt", "csv"] });
    expect(sent.map((s) => [s.op, fromUtf8(s.payload)])).toEqual([
      [63, ""],
      [63, "\nOpen ranges\nRange text\ntxt,csv"],
    ]);
  });

  it("file size is a u64", async () => {
    const size = new Uint8Array(8);
    new DataView(size.buffer).setBigUint64(0, 5_000_000_000n, true);
    const sent = serve(() => new Response(answer(0, size)));
    expect(await fileSize("/x")).toBe(5_000_000_000);
    expect(sent[0]?.op).toBe(65);
  });

  it.each([
    [WRITE_PIECE_BYTES, [[3, WRITE_PIECE_BYTES]]],
    [WRITE_PIECE_BYTES + 1, [[1, WRITE_PIECE_BYTES], [2, 1]]],
    [0, [[3, 0]]],
    [2 * WRITE_PIECE_BYTES + 5, [[1, WRITE_PIECE_BYTES], [0, WRITE_PIECE_BYTES], [2, 5]]],
  ])("writeFile of %i bytes sends pieces %j (flag, bytes)", { timeout: 30_000 }, async (size, pieces) => {
    const sent = serve(() => new Response(answer(0)));
    const blob = { size, slice: (a = 0, b = size) => ({ arrayBuffer: async () => new ArrayBuffer(Math.min(b, size) - a) }) };
    await writeFile("/tmp/é.plosolve", blob);
    const path = utf8("/tmp/é.plosolve");
    expect(
      sent.map((s) => {
        const view = new DataView(s.payload.buffer, s.payload.byteOffset);
        expect(s.op).toBe(62);
        expect(view.getUint32(1, true)).toBe(path.length);
        expect(fromUtf8(s.payload.subarray(5, 5 + path.length))).toBe("/tmp/é.plosolve");
        return [s.payload[0], s.payload.length - 5 - path.length];
      }),
    ).toEqual(pieces);
  });

  it("a failed piece stops the writing", async () => {
    let calls = 0;
    serve(() => (++calls === 1 ? new Response(answer(-1, utf8("The disk is full."))) : new Response(answer(0))));
    const size = WRITE_PIECE_BYTES + 1;
    const blob = { size, slice: (a = 0, b = size) => ({ arrayBuffer: async () => new ArrayBuffer(Math.min(b, size) - a) }) };
    await expect(writeFile("/x", blob)).rejects.toThrow("The disk is full.");
    expect(calls).toBe(1);
  });
});

describe("hostFileBlob", () => {
  // A 10-byte file whose byte i is i; reads past `real` bytes come back empty.
  function fileOf(real: number) {
    return serve((s) => {
      const view = new DataView(s.payload.buffer, s.payload.byteOffset);
      const offset = Number(view.getBigUint64(0, true));
      const length = view.getUint32(8, true);
      const bytes = [];
      for (let i = offset; i < Math.min(real, offset + length); i++) bytes.push(i);
      return new Response(answer(0, new Uint8Array(bytes)));
    });
  }

  it.each([
    [[-4], 6, 10],
    [[2, 5], 2, 5],
    [[5, 2], 5, 5],
    [[-100, 100], 0, 10],
    [[], 0, 10],
  ])("slice(%j) covers bytes %i to %i", async (args, from, to) => {
    fileOf(10);
    const part = hostFileBlob("/f", 10).slice(...(args as [number?, number?]));
    expect(part.size).toBe(to - from);
    expect([...new Uint8Array(await part.arrayBuffer())]).toEqual([...Array(to - from).keys()].map((i) => i + from));
  });

  it("a file shorter than its size stops at the empty read and leaves zeros", async () => {
    const sent = fileOf(6);
    expect([...new Uint8Array(await hostFileBlob("/f", 10).arrayBuffer())]).toEqual([0, 1, 2, 3, 4, 5, 0, 0, 0, 0]);
    expect(sent.length).toBe(2);
  });

  it("streams the range", async () => {
    fileOf(10);
    const chunks: number[] = [];
    const reader = hostFileBlob("/f", 10).slice(3).stream().getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(...value);
    }
    expect(chunks).toEqual([3, 4, 5, 6, 7, 8, 9]);
  });
});
