// Runs process cases on the WebAssembly programs under Node, for
// run_node_cases.py: one JSON request a line on standard input, one JSON
// answer a line on standard output.
//
// A request: {program, words (hex of their code page 932 bytes), stdin
// (base64) or stdinPath, files: [{path, bytes (base64)} or {path, directory:
// true}], runs}, paths as text with "/" between components. The program runs
// `runs` times in a row (1 when not given) on one disk laid out from the
// files, as a command given twice in one directory. An answer: {runs: [{exit,
// stdout, stderr (base64), files: [{path (hex of its code page 932 bytes),
// bytes (base64)}], directories: [hex paths]}, one for each run]}, or {error}.
//
// The disk is the page's: its files are Blobs (web/blobs.mjs), read and
// written a piece at a time; WADRO_WEB_DISK=bytes runs the cases on files of
// bytes in memory instead.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";

import { BlobFile } from "../../web/blobs.mjs";
import { Disk, compileProgram, runProgram } from "../../web/dos.mjs";
import { nodeBlobStore } from "./node_blobs.mjs";

const programDir = process.argv[2];
const programs = {};
for (const name of ["wadro", "kadrix"]) {
    programs[name] = await compileProgram(readFileSync(join(programDir, `${name}.wasm`)));
}

const blobs = process.env.WADRO_WEB_DISK === "bytes" ? null : nodeBlobStore();
const newDisk = () =>
    blobs === null ? new Disk() : new Disk(undefined, { newFile: () => new BlobFile(blobs.make([]), blobs) });
const bytesOf = (contents) => (blobs === null ? contents : blobs.bytes(contents));

const fromBase64 = (text) => new Uint8Array(Buffer.from(text, "base64"));
const fromHex = (text) => new Uint8Array(Buffer.from(text, "hex"));
const toBase64 = (bytes) => Buffer.from(bytes).toString("base64");
const toHex = (bytes) => Buffer.from(bytes).toString("hex");

async function runOnce(request, disk) {
    const options = { words: request.words.map(fromHex) };
    if (request.stdinPath !== undefined) options.stdinPath = request.stdinPath;
    else if (request.stdin !== undefined) options.stdin = fromBase64(request.stdin);
    if (blobs !== null && options.stdinPath === undefined) options.stdin = new BlobFile(blobs.make([options.stdin ?? new Uint8Array(0)]), blobs);
    const result = await runProgram(programs[request.program], disk, options);
    return {
        exit: result.exitCode,
        stdout: toBase64(bytesOf(result.stdout)),
        stderr: toBase64(bytesOf(result.stderr)),
        files: disk.files().map((f) => ({ path: toHex(f.spelling), bytes: toBase64(bytesOf(f.bytes)) })),
        directories: disk.directories().map((d) => toHex(d.spelling)),
    };
}

async function answer(request) {
    const disk = newDisk();
    for (const file of request.files) {
        if (file.directory) disk.addDirectory(file.path);
        else if (blobs === null) disk.addFile(file.path, fromBase64(file.bytes));
        else disk.putFile(file.path, new BlobFile(blobs.make([fromBase64(file.bytes)]), blobs));
    }
    const runs = [];
    for (let i = 0; i < (request.runs ?? 1); i++) runs.push(await runOnce(request, disk));
    return { runs };
}

for await (const line of createInterface({ input: process.stdin })) {
    let reply;
    try {
        reply = await answer(JSON.parse(line));
    } catch (e) {
        reply = { error: String(e.stack ?? e) };
    }
    process.stdout.write(JSON.stringify(reply) + "\n");
}
