// The page's session under Node: Blob files (web/blobs.mjs) through reads
// and writes of every size across their pieces; the batching of many names
// into command lines that fit the DOS tail; the zip of outputs; and the
// session (web/session.mjs) with its worker side (web/worker.mjs) served in
// this thread, running the WebAssembly programs in WADRO_WASM_DIR (default
// build/web).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { unzipSync } from "../../web/node_modules/fflate/esm/index.mjs";

import { commandLines, TAIL_BYTES } from "../../web/batch.mjs";
import { BlobFile, READ_PIECE, WRITE_PIECE } from "../../web/blobs.mjs";
import { UnspellableError, codePage932 } from "../../web/codepage.mjs";
import { Session } from "../../web/session.mjs";
import { serve } from "../../web/worker.mjs";
import { zipBlobs } from "../../web/zip.mjs";
import { nodeBlobStore, nodeWorker } from "./node_blobs.mjs";

const root = fileURLToPath(new URL("../..", import.meta.url));
const wasmDir = process.env.WADRO_WASM_DIR ?? join(root, "build", "web");
const codePage = codePage932();
const sjis = (text) => codePage.encode(text);
const byteLength = (text) => sjis(text).length;

// Bytes that tell their offsets apart.
const made = (n) => new Uint8Array(n).map((_, i) => (i * 7 + (i >> 13)) & 0xff);

// Reads a file to its end in loads of the given sizes, in turn.
function readInLoads(file, steps) {
    const memory = new Uint8Array(1 << 20);
    const parts = [];
    for (let at = 0, i = 0, n; (n = file.readAt(at, memory, 16, steps[i % steps.length])) > 0; i++, at += n) {
        parts.push(memory.slice(16, 16 + n));
    }
    return Buffer.concat(parts);
}

const STEPS = [1, 4095, 4096, 4097, 65536, 3, 1 << 19, 1000003 % (1 << 20)];

test("Blob files keep their bytes through writes and reads of every size across pieces", async () => {
    const store = nodeBlobStore();
    const total = WRITE_PIECE * 2 + READ_PIECE + 123;
    const expected = made(total);
    const cases = [
        ["a chosen file, read", () => new BlobFile(store.make([expected]), store)],
        ["a file written in loads of every size", () => {
            const file = new BlobFile(store.make([]), store);
            for (let at = 0, i = 0; at < total; i++) {
                const n = Math.min(STEPS[i % STEPS.length], total - at);
                file.write(at, expected.subarray(at, at + n));
                at += n;
            }
            return file;
        }],
        ["a file written in one go", () => {
            const file = new BlobFile(store.make([]), store);
            file.write(0, expected);
            return file;
        }],
    ];
    for (const [name, makeFile] of cases) {
        const file = makeFile();
        assert.equal(file.length, total, name);
        assert.ok(readInLoads(file, STEPS).equals(expected), `${name}: read in loads`);
        const blob = file.contents();
        assert.equal(blob.size, total, name);
        assert.ok(Buffer.from(await blob.arrayBuffer()).equals(expected), `${name}: its Blob`);
    }
    // A read is a piece at a time, not a read of the Blob per load.
    const reads = store.reads;
    readInLoads(new BlobFile(store.make([expected]), store), [4096]);
    assert.equal(store.reads - reads, Math.ceil(total / READ_PIECE));
});

test("a Blob file made anew, or written short of its end, holds what was written", async () => {
    const store = nodeBlobStore();
    const old = made(WRITE_PIECE + 10);
    const cases = [
        // [name, writes as [position, bytes], the bytes expected]
        ["truncated, then written", "truncate", [[0, sjis("短い")]], sjis("短い")],
        ["written inside", null, [[5, sjis("ABC")]], Uint8Array.from([...old.subarray(0, 5), ...sjis("ABC"), ...old.subarray(8)])],
        ["written beyond its end", null, [[old.length + 2, sjis("Z")]], Uint8Array.from([...old, 0, 0, ...sjis("Z")])],
    ];
    for (const [name, first, writes, expected] of cases) {
        const file = new BlobFile(store.make([old]), store);
        readInLoads(file, [1 << 19]); // a piece kept from before
        const version = file.version;
        if (first === "truncate") file.truncate();
        for (const [position, bytes] of writes) file.write(position, bytes);
        assert.ok(file.version > version, name);
        assert.equal(file.length, expected.length, name);
        assert.ok(readInLoads(file, STEPS).equals(Buffer.from(expected)), `${name}: read`);
        assert.ok(Buffer.from(await file.contents().arrayBuffer()).equals(Buffer.from(expected)), `${name}: its Blob`);
    }
});

// Every line fits the tail, every name is in exactly one line and in order,
// and a line takes names while the next one fits (as xargs would).
function checkBatches(options, names, lines) {
    const tail = (line) => byteLength(" " + line.commandLine);
    assert.deepEqual(lines.flatMap((l) => l.names), names, "each name once, in order");
    for (const [i, line] of lines.entries()) {
        const words = line.names.map((n) => (/ /.test(n) ? `"${n}"` : n));
        assert.equal(line.commandLine, [...options, ...words].join(" "));
        if (line.fits) assert.ok(tail(line) <= TAIL_BYTES, line.commandLine);
        else assert.equal(line.names.length, 1, "a name too long is alone");
        const next = lines[i + 1];
        if (line.fits && next?.fits) {
            const more = { commandLine: `${line.commandLine} ${/ /.test(next.names[0]) ? `"${next.names[0]}"` : next.names[0]}` };
            assert.ok(tail(more) > TAIL_BYTES, "the next name would not have fitted");
        }
    }
}

test("many names become command lines that each fit the 127-byte tail", () => {
    const memos = Array.from({ length: 50 }, (_, i) => `メモ${String(i).padStart(2, "0")}.TXT`);
    const long = "長い名前".repeat(16) + ".txt"; // 132 bytes
    const cases = [
        // [name, options, names, runs]
        ["fifty names", ["-t4", "-n"], memos, 5],
        ["names with blanks, quoted", ["-o"], ["議事録 2024年 春.txt", "a b", "平成 元年.TXT", ...memos.slice(0, 12)], 2],
        ["a name longer than fits, alone between others", [], ["A.TXT", long, "B.TXT"], 3],
        ["no options", [], memos.slice(0, 20), 2],
        ["no names", ["-v"], [], 1],
    ];
    for (const [name, options, names, runs] of cases) {
        const lines = commandLines(options, names, byteLength);
        checkBatches(options, names, lines);
        assert.equal(lines.length, runs, name);
    }
    const [, alone] = commandLines([], ["A.TXT", long, "B.TXT"], byteLength);
    assert.equal(alone.fits, false);
    assert.equal(commandLines(["-v"], [], byteLength)[0].commandLine, "-v");
    // Exactly 127 bytes fits; 128 does not.
    const exact = "X".repeat(TAIL_BYTES - 1);
    assert.deepEqual(commandLines([], [exact, "Y"], byteLength).map((l) => l.fits), [true, true]);
    assert.equal(commandLines([], [exact + "Z"], byteLength)[0].fits, false);
});

test("the zip of outputs holds each file under its UTF-8 name, stored or deflated", async () => {
    const store = nodeBlobStore();
    const files = [
        ["議事録 春.txt", sjis("一行目\r\n二行目\r\n")],
        ["empty.txt", new Uint8Array(0)],
        ["大きい.txt", made(READ_PIECE * 2 + 77)],
    ];
    for (const compress of [true, false]) {
        const zip = zipBlobs(files.map(([name, bytes]) => ({ name, blob: store.make([bytes]) })), store, { compress });
        const bytes = Buffer.from(await zip.arrayBuffer());
        const entries = unzipSync(bytes);
        assert.deepEqual(Object.keys(entries), files.map(([name]) => name));
        for (const [name, content] of files) assert.ok(Buffer.from(entries[name]).equals(Buffer.from(content)), name);
        // The local headers: the UTF-8 flag on names that are not ASCII, and
        // the method (8 deflated, 0 stored).
        for (let at = bytes.indexOf("PK\x03\x04", 0, "latin1"), i = 0; at >= 0 && i < files.length; i++) {
            const flags = bytes.readUInt16LE(at + 6);
            const method = bytes.readUInt16LE(at + 8);
            const nameLength = bytes.readUInt16LE(at + 26);
            const name = bytes.subarray(at + 30, at + 30 + nameLength).toString("utf8");
            assert.equal(name, files[i][0]);
            assert.equal(Boolean(flags & 0x800), /[^\x00-\x7f]/.test(name), `${name}: UTF-8 flag`);
            assert.equal(method, compress ? 8 : 0, `${name}: method`);
            at = bytes.indexOf("PK\x03\x04", at + 30 + nameLength, "latin1");
        }
        if (!compress) assert.ok(zip.size > files.reduce((sum, [, b]) => sum + b.length, 0));
    }
});

// ---- the session, its worker side served in this thread

async function newSession() {
    const store = nodeBlobStore();
    const workers = [];
    const session = await Session.start({
        wadro: readFileSync(join(wasmDir, "wadro.wasm")),
        kadrix: readFileSync(join(wasmDir, "kadrix.wasm")),
        makeWorker: () => {
            const worker = nodeWorker(serve, store);
            workers.push(worker);
            return worker;
        },
    });
    const blobOf = (bytes) => store.make([bytes]);
    return { session, store, workers, blobOf };
}

const text = async (blob) => Buffer.from(await blob.arrayBuffer());

test("files are added by their names, refused where code page 932 has no spelling, listed with decoded DOS names", async () => {
    const { session, blobOf } = await newSession();
    const cases = [
        // [name, DOS name]
        ["会議録.txt", "会議録.TXT"],
        ["議事録 2024年 春.txt", "議事録~1.TXT"],
        ["readme", "README"],
    ];
    for (const [name, dosName] of cases) {
        assert.deepEqual(await session.addFile(name, blobOf(sjis("x\n"))), { path: name, dosName });
    }
    const rows = await session.list();
    assert.deepEqual(rows.map((r) => [r.path, r.dosName, r.size, r.directory]).sort(), cases.map(([n, d]) => [n, d, 2, false]).sort());
    for (const row of rows) assert.deepEqual([...row.dosNameBytes], [...sjis(row.dosName)]);
    await assert.rejects(session.addFile("絵文字😀.txt", blobOf(new Uint8Array(1))), (e) => {
        assert.ok(e instanceof UnspellableError);
        assert.deepEqual(e.characters, ["😀"]);
        return true;
    });
    await session.remove("readme");
    assert.equal((await session.list()).length, 2);
    session.close();
});

test("a run over many files in batches reads each once, reports its progress, tells what it wrote", async () => {
    const { session, blobOf } = await newSession();
    const names = [];
    let inputBytes = 0;
    for (let i = 0; i < 50; i++) {
        const content = sjis(`メモ${i}\n`.repeat(i + 1));
        inputBytes += content.length;
        names.push((await session.addFile(`メモ${String(i).padStart(2, "0")} 控え.txt`, blobOf(content))).dosName);
    }
    const progress = [];
    const result = await session.run({ program: "kadrix", options: [], names }).progress((...p) => progress.push(p)).done;
    assert.equal(result.cancelled, false);
    assert.equal(result.exitCode, 0);
    assert.ok(result.runs.length > 1);
    assert.deepEqual(result.runs.flatMap((r) => r.names), names);
    for (const run of result.runs) assert.ok(byteLength(" " + run.commandLine) <= TAIL_BYTES);
    const counted = Buffer.concat(await Promise.all(result.runs.map((r) => text(r.stdout))));
    for (const [i, name] of names.entries()) {
        const line = codePage.decode(counted).split(/\r?\n/).find((l) => l.endsWith(name));
        assert.ok(line !== undefined, `${name} counted`);
        assert.equal(Number(line.trim().split(/\s+/)[0]), i + 1, `${name}'s lines`);
    }
    assert.deepEqual(result.written, []);
    const [read, total, runIndex, runs] = progress.at(-1);
    assert.deepEqual([read, total, runIndex, runs], [inputBytes, inputBytes, result.runs.length - 1, result.runs.length]);
    for (let i = 1; i < progress.length; i++) assert.ok(progress[i][0] >= progress[i - 1][0]);
    session.close();
});

test("an in-place run gives the rewritten file and its backup as Blobs; standard input by text, bytes, Blob or path", async () => {
    const { session, blobOf } = await newSession();
    await session.addFile("議事録 春.txt", blobOf(sjis("一\n二\n")));
    const result = await session.run({ program: "wadro", options: ["-o"], names: ["議事録~1.TXT"] }).done;
    assert.equal(result.exitCode, 0, (await text(result.runs[0].stderr)).toString());
    const written = Object.fromEntries(result.written.map((w) => [w.path, w]));
    assert.deepEqual(Object.keys(written).sort(), ["議事録 春.bak", "議事録 春.txt"].sort());
    assert.equal(written["議事録 春.txt"].kind, "rewritten");
    assert.equal(written["議事録 春.bak"].kind, "new");
    assert.ok((await text(written["議事録 春.txt"].blob)).equals(Buffer.from(sjis("一\r\n二\r\n"))));
    assert.ok((await text(written["議事録 春.bak"].blob)).equals(Buffer.from(sjis("一\n二\n"))));
    assert.equal(written["議事録 春.txt"].size, 8);

    const stdins = [
        ["text", { stdin: "三\n" }],
        ["bytes", { stdin: sjis("三\n") }],
        ["a Blob", { stdin: blobOf(sjis("三\n")) }],
        ["a path", { stdinPath: "入力.txt" }],
    ];
    await session.addFile("入力.txt", blobOf(sjis("三\n")));
    const outputs = [];
    for (const [name, stdin] of stdins) {
        const run = await session.run({ program: "wadro", commandLine: "-n", ...stdin }).done;
        assert.equal(run.exitCode, 0, name);
        outputs.push(await text(run.runs[0].stdout));
        assert.ok(outputs.at(-1).includes(Buffer.from(sjis("三\r\n"))), `${name}: ${outputs.at(-1)}`);
        assert.ok(outputs.at(-1).equals(outputs[0]), name);
    }
    await assert.rejects(session.run({ program: "wadro", commandLine: "😀" }).done, UnspellableError);
    session.close();
});

test("a cancelled run leaves the disk as it was before, in a new worker", async () => {
    const { session, workers, blobOf } = await newSession();
    await session.addFile("会議録.txt", blobOf(sjis("一\n".repeat(1000))));
    const before = await session.list();
    const handle = session.run({ program: "wadro", options: ["-o"], names: ["会議録.TXT"] });
    handle.cancel();
    const result = await handle.done;
    assert.deepEqual(result, { exitCode: null, runs: [], written: [], cancelled: true });
    assert.equal(workers.length, 2);
    assert.equal(workers[0].ended, true);
    assert.deepEqual(await session.list(), before);
    assert.ok((await text(await session.read("会議録.txt"))).equals(Buffer.from(sjis("一\n".repeat(1000)))));
    const after = await session.run({ program: "wadro", options: ["-o"], names: ["会議録.TXT"] }).done;
    assert.equal(after.exitCode, 0);
    assert.equal(after.written.length, 2);
    session.close();
});
