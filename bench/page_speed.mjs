// The page's runs in the system's Chromium beside the native Linux build, on
// the same files: plain conversion to standard output (wadro FILE), the same
// in place (wadro -o FILE) and wadro -n -t4 FILE, on Japanese prose in
// Shift-JIS of several sizes (make_corpus.py's "prose" shape, LF line ends).
//
// The page's side runs as the page runs it: the session's real Web Worker on
// the test harness page (tests/web/runtime_page.html, assembled as the page
// is), each file chosen through a file input as a user chooses it (a File
// backed by the file on disk), timed in the page from run() to its result
// held (the outputs as Blobs). Before each in-place run the file is put back
// as it was and its backup removed, outside the time. The native build runs
// as a process on the same file, its standard output written to a file,
// process start included; in place on a fresh copy of the file, with its
// writes-through (fsync) as a user runs it and, beside that, with them
// stubbed out (nosync.c, preloaded). Best of --runs each, after one run that
// warms the caches. Every output is checked against the native one, and the
// main thread's longest task during the page's runs is at most 100 ms.
//
//   node bench/page_speed.mjs --wasm build-web/web --linux build-web-linux \
//        [--sizes 10,50,200] [--runs 3]
//
// playwright-core comes from tests/web (npm ci there); it downloads no
// browser.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { closeSync, copyFileSync, mkdtempSync, openSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { assembleHarness, findChromium } from "../tests/web/chromium.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
const { chromium } = createRequire(join(root, "tests", "web", "package.json"))("playwright-core");

const { values: options } = parseArgs({
    options: {
        wasm: { type: "string" },
        linux: { type: "string" },
        chromium: { type: "string" },
        sizes: { type: "string", default: "10,50,200" },
        runs: { type: "string", default: "3" },
        python: { type: "string", default: "python3" },
    },
});
if (!options.wasm || !options.linux) {
    console.error("use: node bench/page_speed.mjs --wasm DIR --linux DIR [--sizes MB,...] [--runs N]");
    process.exit(2);
}
const sizes = options.sizes.split(",").map(Number);
const runs = Number(options.runs);
const wadro = join(resolve(options.linux), "wadro");
const jobs = [
    { name: "wadro", options: [] },
    { name: "wadro -o", options: ["-o"], inPlace: true },
    { name: "wadro -n -t4", options: ["-n", "-t4"] },
];

const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");


function corpus(work, megabytes) {
    const path = join(work, `text${megabytes}.txt`);
    const made = spawnSync(options.python, [join(here, "make_corpus.py"), String(megabytes), path, "--lf", "--shape", "prose"]);
    assert.equal(made.status, 0, String(made.stderr));
    return path;
}

function nosync(work) {
    const library = join(work, "nosync.so");
    const made = spawnSync("cc", ["-O2", "-shared", "-fPIC", "-o", library, join(here, "nosync.c")]);
    assert.equal(made.status, 0, String(made.stderr));
    return library;
}

// ---- the native build

function timedProcess(args, stdio, env) {
    const started = process.hrtime.bigint();
    const run = spawnSync(wadro, args, { stdio, env: { ...process.env, ...env } });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    assert.equal(run.status, 0, `the Linux build ended with ${run.status}: ${run.stderr}`);
    return ms;
}

// One run of a job: its milliseconds and its output's hash.
function nativeRun(path, job, env = {}) {
    if (job.inPlace) {
        const copy = `${path}.copy.txt`;
        copyFileSync(path, copy);
        rmSync(`${path}.copy.bak`, { force: true });
        const ms = timedProcess([...job.options, copy], ["ignore", "ignore", "pipe"], env);
        return { ms, hash: sha(readFileSync(copy)) };
    }
    const outPath = `${path}.out`;
    const out = openSync(outPath, "w");
    const ms = timedProcess([...job.options, path], ["ignore", out, "pipe"], env);
    closeSync(out);
    return { ms, hash: sha(readFileSync(outPath)) };
}

// ---- the page

async function openPage(browser, url) {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(String(e)));
    page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
    await page.goto(url);
    await page.waitForSelector("body[data-ready=true]");
    await page.evaluate(() => {
        const input = document.createElement("input");
        input.type = "file";
        input.id = "chooser";
        document.body.append(input);
        return harness.start();
    });
    return { page, problems };
}

// The file chosen as a user chooses it, put on the session's disk as NAME.TXT.
async function choose(page, path) {
    await page.setInputFiles("#chooser", path);
    return page.evaluate(() => harness.session.addFile("TEXT.TXT", document.getElementById("chooser").files[0]));
}

// The main thread's longest task (a long task lasts 50 ms or more; 0: none)
// over the page's runs of the current job.
let longestTask = 0;

// One run of a job in the page: its milliseconds and its output's hash.
async function pageRun(page, path, job) {
    if (job.inPlace) {
        await choose(page, path);
        await page.evaluate(() => harness.session.remove("TEXT.BAK"));
    }
    const run = await page.evaluate((o) => harness.run({ program: "wadro", options: o, names: ["TEXT.TXT"] }), job.options);
    assert.equal(run.exitCode, 0, run.runs[0]?.stderr);
    longestTask = Math.max(longestTask, run.longestTask);
    const output = job.inPlace ? "TEXT.TXT" : "stdout 0";
    return { ms: run.milliseconds, hash: await page.evaluate((p) => harness.sha256(p), output) };
}

async function best(run, expected) {
    const times = [];
    for (let i = 0; i <= runs; i++) {
        const { ms, hash } = await run();
        assert.equal(hash, expected, "the output differs from the Linux build's");
        if (i > 0) times.push(ms);
    }
    return Math.min(...times);
}

async function main() {
    const work = mkdtempSync(join(tmpdir(), "page-speed-"));
    const browser = await chromium.launch({
        executablePath: findChromium(options.chromium),
        args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    try {
        const preload = nosync(work);
        const { page, problems } = await openPage(browser, pathToFileURL(assembleHarness(join(work, "speed.html"), options.wasm, options.python)).href);
        const busy = await page.evaluate(() => harness.longestOfBusy(150));
        assert.ok(busy >= 140, `a busy task of 150 ms was seen as ${busy} ms: the longest tasks are not measured`);
        console.log(`${"MB".padStart(4)} ${"job".padEnd(14)} ${"native".padStart(8)} ${"nosync".padStart(8)} ${"page".padStart(8)}   ratio  longest task`);
        for (const mb of sizes) {
            const path = corpus(work, mb);
            await choose(page, path);
            for (const job of jobs) {
                const expected = nativeRun(path, job).hash;
                const native = await best(async () => nativeRun(path, job), expected);
                const stubbed = job.inPlace ? await best(async () => nativeRun(path, job, { LD_PRELOAD: preload }), expected) : native;
                if (job.inPlace) await choose(page, path);
                longestTask = 0;
                const inPage = await best(() => pageRun(page, path, job), expected);
                if (job.inPlace) await choose(page, path);
                const cells = [native, stubbed, inPage].map((ms) => ms.toFixed(0).padStart(8)).join(" ");
                console.log(`${String(mb).padStart(4)} ${job.name.padEnd(14)} ${cells}   ${(inPage / native).toFixed(2)}  ${longestTask.toFixed(0).padStart(6)} ms`);
                assert.ok(longestTask <= 100, `the page's main thread was busy for ${longestTask} ms during a run`);
            }
        }
        assert.deepEqual(problems, []);
    } finally {
        await browser.close();
        rmSync(work, { recursive: true, force: true });
    }
}

await main();
