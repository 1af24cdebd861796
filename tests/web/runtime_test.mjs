// The session's real Web Worker in the system's Chromium (playwright-core,
// which downloads no browser), on a harness page assembled as the page is
// (runtime_page.html, runtime_harness.mjs) and opened from a file:// address
// and from a server:
// - a made file of about 1 GB (a Blob of Blobs of repeated text) rewritten by
//   wadro -o and downloaded: its bytes are the Linux build's, the renderer's
//   peak memory stays well under 1 GB and the page's longest task under
//   100 ms while it runs;
// - a run cancelled halfway leaves the disk as it was, and the next run works;
// - outputs of Japanese names zipped in the worker, downloaded and read back.
//
//   node runtime_test.mjs --wasm build/web --linux build --out DIR [--mib 1024]
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { createReadStream, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

import { chromium } from "playwright-core";
import { unzipSync } from "../../web/node_modules/fflate/esm/index.mjs";
import { assembleHarness, findChromium } from "./chromium.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
    options: {
        wasm: { type: "string" },
        linux: { type: "string" },
        out: { type: "string" },
        chromium: { type: "string" },
        mib: { type: "string", default: "1024" },
    },
});
const wasmDir = resolve(options.wasm);
const linuxDir = resolve(options.linux);
const outDir = resolve(options.out);
mkdirSync(outDir, { recursive: true });

const report = (text) => console.log(`ok: ${text}`);
const mb = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;


// The Linux wadro on bytes given as standard input.
function linuxWadro(args, input) {
    const run = spawnSync(join(linuxDir, "wadro"), args, { input, maxBuffer: 1 << 30 });
    assert.equal(run.status, 0, String(run.stderr));
    return run.stdout;
}

// A line of Shift-JIS text: 漢字のサンプル, tabs, blanks, an LF.
const LINE = Buffer.concat([
    Buffer.from("8abf8e9a82cc835483938376838b", "hex"),
    Buffer.from("\tcolumn 7\t\tend  \n"),
]);

// The renderers' memory, from their process ids as the browser gives them:
// the highest resident size now, and at its peak since they started.
async function rendererMemory(cdp) {
    const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
    let now = 0;
    let peak = 0;
    for (const { type, id } of processInfo) {
        if (type !== "renderer") continue;
        let status;
        try {
            status = readFileSync(`/proc/${id}/status`, "utf8");
        } catch {
            continue;
        }
        const kb = (field) => Number(status.match(new RegExp(`^${field}:\\s+(\\d+)`, "m"))?.[1] ?? 0) * 1024;
        now = Math.max(now, kb("VmRSS"));
        peak = Math.max(peak, kb("VmHWM"));
    }
    return { now, peak };
}

// The highest resident size seen while `work` goes on, sampled.
async function sampledWhile(cdp, work) {
    let highest = 0;
    let going = true;
    const sampling = (async () => {
        while (going) {
            highest = Math.max(highest, (await rendererMemory(cdp)).now);
            await new Promise((r) => setTimeout(r, 100));
        }
    })();
    try {
        return { value: await work, highest };
    } finally {
        going = false;
        await sampling;
        highest = Math.max(highest, (await rendererMemory(cdp)).now);
    }
}

async function downloaded(page, path, name) {
    const [download] = await Promise.all([
        page.waitForEvent("download", { timeout: 600_000 }),
        page.evaluate(([p, n]) => harness.download(p, n), [path, name]),
    ]);
    const saved = join(outDir, "downloads", name);
    mkdirSync(dirname(saved), { recursive: true });
    await download.saveAs(saved);
    return saved;
}

async function sha256OfFile(path) {
    const hash = createHash("sha256");
    for await (const chunk of createReadStream(path)) hash.update(chunk);
    return hash.digest("hex");
}

async function openHarness(browser, url) {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const problems = [];
    const requests = [];
    page.on("pageerror", (e) => problems.push(String(e)));
    page.on("console", (m) => m.type() === "error" && problems.push(m.text()));
    page.on("request", (r) => requests.push(r.url()));
    await page.goto(url);
    await page.waitForSelector("body[data-ready=true]");
    await page.evaluate(() => harness.start());
    return { page, problems, requests };
}

// ---- the large file

async function largeFile(page, cdp) {
    const repeat = Math.floor((1 << 20) / LINE.length);
    const count = Number(options.mib);
    const unit = Buffer.concat(Array(repeat).fill(LINE));
    const unitOut = linuxWadro([], unit);
    // Each line is converted on its own, so the output of copies of the
    // unit is copies of the unit's output.
    assert.ok(linuxWadro([], Buffer.concat([unit, unit, unit])).equals(Buffer.concat([unitOut, unitOut, unitOut])));
    const expected = createHash("sha256");
    for (let i = 0; i < count; i++) expected.update(unitOut);

    const added = await page.evaluate(([l, r, c]) => harness.addMade("大きな記録 2024.txt", l, r, c), [[...LINE], repeat, count]);
    assert.equal(added.dosName, "大きな~1.TXT");
    const before = await rendererMemory(cdp);
    const { value: run, highest } = await sampledWhile(
        cdp,
        page.evaluate((name) => harness.run({ program: "wadro", options: ["-o"], names: [name] }), added.dosName),
    );
    const after = await rendererMemory(cdp);
    assert.equal(run.exitCode, 0, run.runs[0]?.stderr);
    assert.deepEqual(
        run.written.sort((a, b) => a.path.localeCompare(b.path)),
        [
            { path: "大きな記録 2024.bak", kind: "new", size: added.size },
            { path: "大きな記録 2024.txt", kind: "rewritten", size: unitOut.length * count },
        ].sort((a, b) => a.path.localeCompare(b.path)),
    );
    assert.equal(run.progress.last.read, added.size, "the progress reaches the whole input");
    assert.equal(run.progress.last.total, added.size);
    assert.ok(run.progress.steady && run.progress.count > 1, `progress reported ${run.progress.count} times`);

    const startedDownload = Date.now();
    const saved = await downloaded(page, "大きな記録 2024.txt", "大きな記録 2024.txt");
    const downloadSeconds = (Date.now() - startedDownload) / 1000;
    assert.equal(await sha256OfFile(saved), expected.digest("hex"), "the download holds the Linux build's bytes");
    rmSync(saved);
    const peak = (await rendererMemory(cdp)).peak;

    console.log(
        `figures: ${mb(added.size)} converted by wadro -o in ${(run.milliseconds / 1000).toFixed(1)} s ` +
            `(${(added.size / 1e6 / (run.milliseconds / 1000)).toFixed(0)} MB/s), downloaded in ${downloadSeconds.toFixed(1)} s; ` +
            `page's longest task during the run ${run.longestTask.toFixed(0)} ms; ` +
            `renderer memory ${mb(before.now)} before, highest sampled ${mb(highest)} during, ${mb(after.now)} after, ` +
            `peak ${mb(peak)} over the whole test so far; ${run.progress.count} progress reports`,
    );
    assert.ok(run.longestTask < 100, `the page's longest task was ${run.longestTask} ms`);
    assert.ok(peak < 512e6, `the renderer's memory peaked at ${mb(peak)}`);
    report(`a ${mb(added.size)} file rewritten in place and downloaded as the Linux build writes it, the page responsive`);
    await page.evaluate(() => Promise.all(["大きな記録 2024.txt", "大きな記録 2024.bak"].map((p) => harness.session.remove(p))));
}

// ---- cancel

async function cancelled(page) {
    const added = await page.evaluate(([l]) => harness.addMade("取り消す.txt", l, 4000, 1000), [[...LINE]]);
    const listed = await page.evaluate(() => harness.list());
    const ends = await page.evaluate(() => harness.ends("取り消す.txt", 64));
    const run = await page.evaluate((name) => harness.run({ program: "wadro", options: ["-o"], names: [name] }, 0.4), added.dosName);
    assert.equal(run.cancelled, true);
    assert.ok(run.progress.last.read < run.progress.last.total, "cancelled before the end");
    assert.deepEqual(await page.evaluate(() => harness.list()), listed, "the disk lists as before the run");
    assert.deepEqual(await page.evaluate(() => harness.ends("取り消す.txt", 64)), ends, "the file holds what it held");
    console.log(`figures: cancelled after ${mb(run.progress.last.read)} of ${mb(run.progress.last.total)}, in ${(run.milliseconds / 1000).toFixed(1)} s with the new worker started`);
    const again = await page.evaluate((name) => harness.run({ program: "kadrix", options: [], names: [name] }), added.dosName);
    assert.equal(again.exitCode, 0);
    assert.equal(again.cancelled, false);
    report("a cancelled run leaves the disk as it was, and the new worker runs the next one");
    await page.evaluate(() => harness.session.remove("取り消す.txt"));
}

// ---- zip of outputs

async function zipped(page) {
    const files = { "議事録 春.txt": "一行目\n二行目\n", "メモ01.txt": "memo\tone\n" };
    const encoded = await page.evaluate(async (list) => {
        const out = {};
        for (const [name, text] of list) out[name] = await harness.addText(name, text);
        return out;
    }, Object.entries(files));
    const names = Object.values(encoded).map((e) => e.dosName);
    const run = await page.evaluate((n) => harness.run({ program: "wadro", options: ["-o"], names: n }), names);
    assert.equal(run.exitCode, 0);
    const size = await page.evaluate((list) => harness.keepZip(list), Object.keys(files).map((name) => ({ name, path: name })));
    const saved = await downloaded(page, "zip", "出力.zip");
    const zip = readFileSync(saved);
    assert.equal(zip.length, size);
    const entries = unzipSync(zip);
    assert.deepEqual(Object.keys(entries).sort(), Object.keys(files).sort());
    for (const [name, { bytes }] of Object.entries(encoded)) {
        assert.ok(Buffer.from(entries[name]).equals(linuxWadro([], Buffer.from(bytes))), `${name} in the zip`);
    }
    report("outputs of Japanese names zipped in the worker and read back as the Linux build writes them");
}

async function serve(root) {
    const requests = [];
    const server = createServer((request, response) => {
        requests.push(request.url);
        try {
            response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
            response.end(readFileSync(join(root, decodeURIComponent(request.url.slice(1)))));
        } catch {
            response.writeHead(404).end();
        }
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    return { server, requests, url: `http://127.0.0.1:${server.address().port}` };
}

async function main() {
    const pagePath = assembleHarness(join(outDir, "runtime.html"), wasmDir);
    const browser = await chromium.launch({
        executablePath: findChromium(options.chromium),
        args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    const cdp = await browser.newBrowserCDPSession();
    const { server, requests: served, url } = await serve(dirname(pagePath));
    try {
        // From a server: one request, a small run in the worker, no request after.
        const overHttp = await openHarness(browser, `${url}/runtime.html`);
        const run = await overHttp.page.evaluate(async () => {
            await harness.addText("会議録.txt", "一\n二\n");
            return harness.run({ program: "kadrix", options: [], names: ["会議録.TXT"] });
        });
        assert.equal(run.exitCode, 0);
        assert.deepEqual(served, ["/runtime.html"]);
        assert.deepEqual(overHttp.requests.filter((u) => !u.startsWith("blob:")), [`${url}/runtime.html`]);
        assert.deepEqual(overHttp.problems, []);
        await overHttp.page.context().close();
        report("the worker starts from the page served, and runs a program with no request made");

        const { page, problems } = await openHarness(browser, pathToFileURL(pagePath).href);
        report("the worker starts from a file:// page");
        const busy = await page.evaluate(() => harness.longestOfBusy(150));
        assert.ok(busy >= 140, `a busy task of 150 ms was seen as ${busy} ms`);
        await cancelled(page);
        await zipped(page);
        await largeFile(page, cdp);
        assert.deepEqual(problems, []);
    } finally {
        server.close();
        await browser.close();
    }
}

await main();
