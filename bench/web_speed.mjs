// The WebAssembly programs under Node beside the native Linux build, on the
// same input: plain conversion (wadro, LF to CR LF) and wadro -n -t4, on
// Japanese prose in Shift-JIS of several sizes (make_corpus.py's "prose"
// shape, lines of 40 to 400 bytes, with LF line ends). Each WebAssembly build
// named by --wasm runs on the JavaScript host of the page (web/dos.mjs), from
// the start of its instance to the output held, as the page times a run; the
// native build runs as a process reading the file and writing to a file,
// process start included. Best of --runs each, after one
// run that warms the caches. Every output is checked against the native
// one.
//
//   node bench/web_speed.mjs --linux build-web-linux --wasm build-web/web \
//        [--wasm build-web/web/scalar] [--sizes 10,50,200] [--runs 3]
//
// (the build directories of bench/README.md's section on the WebAssembly
// build).
//
// Prints a table: size, job, the milliseconds of each build, and each
// WebAssembly build's time over the native one.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { Disk, compileProgram, runProgram } from "../web/dos.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
    options: {
        linux: { type: "string" },
        wasm: { type: "string", multiple: true },
        sizes: { type: "string", default: "10,50,200" },
        runs: { type: "string", default: "3" },
        python: { type: "string", default: "python3" },
    },
});
if (!options.linux || !options.wasm) {
    console.error("use: node bench/web_speed.mjs --linux DIR --wasm DIR [--wasm DIR] [--sizes MB,...] [--runs N]");
    process.exit(2);
}
const sizes = options.sizes.split(",").map(Number);
const runs = Number(options.runs);
const jobs = [
    { name: "wadro", args: [] },
    { name: "wadro -n -t4", args: ["-n", "-t4"] },
];

// The hash of bytes, or of the chunks of a file in order.
function sha(bytes) {
    const hash = createHash("sha256");
    for (const chunk of Array.isArray(bytes) ? bytes : [bytes]) hash.update(chunk);
    return hash.digest("hex");
}

function corpus(work, megabytes) {
    const path = join(work, `text${megabytes}.txt`);
    const made = spawnSync(options.python, [join(here, "make_corpus.py"), String(megabytes), path, "--lf", "--shape", "prose"]);
    if (made.status !== 0) throw new Error(`make_corpus.py failed: ${made.stderr}`);
    return path;
}

function best(times) {
    return Math.min(...times);
}

// The native build reading the file and writing its output to a file beside
// it (in the page cache, as the page holds its output in memory), process
// start included. The output is read back for the check after the time.
function nativeRun(path, args) {
    const outPath = `${path}.out`;
    rmSync(outPath, { force: true });
    const out = openSync(outPath, "w");
    const started = process.hrtime.bigint();
    const run = spawnSync(join(resolve(options.linux), "wadro"), [...args, path], { stdio: ["ignore", out, "pipe"] });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    closeSync(out);
    if (run.status !== 0) throw new Error(`the Linux build ended with ${run.status}: ${run.stderr}`);
    return { ms, out: readFileSync(outPath) };
}

// A WebAssembly build on a fresh disk holding the file, as the page runs it:
// from the start of its instance to the output held, in the pieces the disk
// keeps it in (as the page's worker hands its pieces to a Blob).
async function wasmRun(program, bytes, args) {
    const disk = new Disk();
    disk.addFile("TEXT.TXT", bytes);
    const started = process.hrtime.bigint();
    const { exitCode, stdoutFile } = await runProgram(program, disk, { words: [...args, "TEXT.TXT"] });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    if (exitCode !== 0) throw new Error(`the WebAssembly build ended with ${exitCode}`);
    return { ms, out: stdoutFile.chunks() };
}

async function timed(run, expected) {
    const times = [];
    for (let i = 0; i <= runs; i++) {
        const { ms, out } = await run();
        if (expected !== undefined && sha(out) !== expected) throw new Error("the output differs from the Linux build's");
        if (i > 0) times.push(ms);
    }
    return best(times);
}

async function main() {
    const builds = [];
    for (const dir of options.wasm) {
        builds.push({ label: relative(process.cwd(), resolve(dir)) || ".", program: await compileProgram(readFileSync(join(dir, "wadro.wasm"))) });
    }
    const work = mkdtempSync(join(tmpdir(), "web-speed-"));
    const rows = [];
    try {
        for (const mb of sizes) {
            const path = corpus(work, mb);
            const bytes = readFileSync(path);
            for (const job of jobs) {
                const expected = sha(nativeRun(path, job.args).out);
                const native = await timed(() => nativeRun(path, job.args), expected);
                const row = { mb, job: job.name, native, wasm: [] };
                for (const build of builds) row.wasm.push(await timed(() => wasmRun(build.program, bytes, job.args), expected));
                rows.push(row);
                printRow(row, builds, rows.length === 1);
            }
        }
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

function printRow(row, builds, header) {
    const cells = (values) => values.map((v) => String(v).padStart(12)).join(" ");
    if (header) {
        console.log(`${"MB".padStart(4)} ${"job".padEnd(14)} ${cells(["native ms", ...builds.map((b) => b.label)])}   ratio to native`);
    }
    const ratios = row.wasm.map((ms) => (ms / row.native).toFixed(2)).join(" ");
    console.log(`${String(row.mb).padStart(4)} ${row.job.padEnd(14)} ${cells([row.native, ...row.wasm].map((ms) => ms.toFixed(0)))}   ${ratios}`);
}

await main();
