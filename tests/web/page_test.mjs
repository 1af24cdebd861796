// The page driven in the system's Chromium (playwright-core, which downloads
// no browser): loaded from a local server and from a file:// address, it
// converts a Shift-JIS file with -n -t4 as the Linux build does (the text
// shown and the bytes downloaded), rewrites a file in place with its backup,
// shows a bad option's message and a line warning readably, makes no request
// once loaded, converts a 10 MB file, whose time is shown beside the Linux
// build's, and lists files by the DOS names the programs give them.
//
//   node page_test.mjs --page build/web/index.html --linux build --out DIR
//
// DIR receives the screenshot (page.png) and the downloads.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
    options: {
        page: { type: "string" },
        linux: { type: "string" },
        out: { type: "string" },
        chromium: { type: "string" },
    },
});
const pagePath = resolve(options.page);
const linuxDir = resolve(options.linux);
const outDir = resolve(options.out);
mkdirSync(outDir, { recursive: true });
const sample = readFileSync(join(here, "..", "..", "samples", "hello.c"));

function findChromium() {
    if (options.chromium) return options.chromium;
    for (const name of ["chromium", "chromium-browser"]) {
        const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim();
        if (found) return found;
    }
    throw new Error("no chromium on the PATH");
}

// The Linux build on a copy of the files in a directory of its own.
function linux(program, args, files) {
    const work = mkdtempSync(join(tmpdir(), "page-linux-"));
    try {
        for (const [name, bytes] of Object.entries(files)) writeFileSync(join(work, name), bytes);
        const started = process.hrtime.bigint();
        const run = spawnSync(join(linuxDir, program), args, { cwd: work, maxBuffer: 1 << 30 });
        const milliseconds = Number(process.hrtime.bigint() - started) / 1e6;
        const after = {};
        for (const name of execFileSync("ls", [work], { encoding: "utf8" }).split("\n").filter(Boolean)) {
            after[name] = readFileSync(join(work, name));
        }
        return { stdout: run.stdout, stderr: run.stderr, exit: run.status, files: after, milliseconds };
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");

// A static server of the one page, which logs every request it gets.
async function serve() {
    const requests = [];
    const page = readFileSync(pagePath);
    const server = createServer((request, response) => {
        requests.push(request.url);
        if (request.url === "/index.html") {
            response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
            response.end(page);
        } else {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    return { server, requests, url: `http://127.0.0.1:${server.address().port}` };
}

let step = 0;
function report(what) {
    console.log(`ok ${++step} - ${what}`);
}

async function openPage(browser, url) {
    const page = await browser.newPage({ viewport: { width: 1180, height: 900 }, acceptDownloads: true });
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    page.on("console", (message) => {
        if (message.type() === "error") problems.push(message.text());
    });
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(url);
    await page.waitForSelector("body[data-ready=true]", { timeout: 30_000 });
    return { page, problems, requests };
}

// What the page shows for bytes, decoded by the browser's own decoder: every
// line end a line break, other control codes but TAB as their symbols.
async function shownInPage(page, bytes) {
    return page.evaluate((list) => {
        const text = new TextDecoder("shift_jis").decode(Uint8Array.from(list));
        return text
            .replace(/\r\n|\r/g, "\n")
            .replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, (c) =>
                c === "\u007f" ? "\u2421" : String.fromCharCode(0x2400 + c.charCodeAt(0)),
            );
    }, [...bytes]);
}

async function run(page) {
    const before = await page.locator("#status").textContent();
    await page.click("#run");
    await page.waitForFunction((old) => document.querySelector("#status").textContent !== old, before);
    return page.locator("#status").textContent();
}

async function downloaded(page, selector, name) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
    assert.equal(download.suggestedFilename(), name);
    const path = join(outDir, "downloads", name);
    mkdirSync(dirname(path), { recursive: true });
    await download.saveAs(path);
    return readFileSync(path);
}

// The files added, once the page lists them (it asks a program for their
// DOS names, and writes the command line anew then).
async function addFiles(page, files) {
    await page.setInputFiles(
        "#chooser",
        files.map(([name, buffer]) => ({ name, mimeType: "text/plain", buffer })),
    );
    await page.waitForFunction((names) => {
        const listed = [...document.querySelectorAll("#files tbody tr")].map((row) => row.cells[2].textContent);
        return names.every((name) => listed.includes(name));
    }, files.map(([name]) => name));
}

async function setCommandLine(page, line) {
    await page.fill("#command-line", line);
}

// A 10 MB Shift-JIS text of lines with tabs, the same every time.
function bigText() {
    const lines = [];
    let size = 0;
    for (let i = 0; size < 10_000_000; i++) {
        const line = Buffer.concat([
            Buffer.from(`${i}\t`),
            Buffer.from("8abf8e9a82cc835483938376838b", "hex"), // 漢字のサンプル
            Buffer.from(`\tcolumn ${i % 97}\t\tend  \r\n`),
        ]);
        lines.push(line);
        size += line.length;
    }
    return Buffer.concat(lines).subarray(0, 10_000_000);
}

async function main() {
    const browser = await chromium.launch({
        executablePath: findChromium(),
        args: [
            "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync",
        ],
    });
    const { server, requests: served, url } = await serve();
    try {
        // ---- from a server
        const { page, problems, requests } = await openPage(browser, `${url}/index.html`);
        assert.deepEqual(served, ["/index.html"]);
        report("the page loads from a server with one request");

        // The browser's decoder gives the same characters as Node's for every
        // double-byte pair, so names are spelled alike in the page and in the
        // tests under Node.
        const pairs = [];
        for (let lead = 0x81; lead <= 0xfc; lead++) {
            if (lead > 0x9f && lead < 0xe0) continue;
            for (let trail = 0x40; trail <= 0xfc; trail++) if (trail !== 0x7f) pairs.push([lead, trail]);
        }
        // (A pair that is no character decodes to U+FFFD and perhaps its
        // second byte, differently from one decoder to the next.)
        const character = (text) => ([...text].length === 1 && text !== "\ufffd" ? text : null);
        const inPage = (
            await page.evaluate((list) => {
                const decoder = new TextDecoder("shift_jis");
                return list.map((pair) => decoder.decode(Uint8Array.from(pair)));
            }, pairs)
        ).map(character);
        const decoder = new TextDecoder("shift_jis");
        const inNode = pairs.map((pair) => character(decoder.decode(Uint8Array.from(pair))));
        const differing = pairs.filter((pair, i) => inNode[i] !== inPage[i]);
        assert.deepEqual(differing, []);
        report(`the browser decodes the ${inNode.filter(Boolean).length} characters of the double-byte pairs as Node does`);

        // ---- -n -t4 on a Shift-JIS file
        await addFiles(page, [["hello.c", sample]]);
        await page.check("#opt-n");
        await page.check("#opt-t");
        await page.fill("#opt-t-width", "4");
        assert.equal(await page.inputValue("#command-line"), "-t4 -n HELLO.C");
        const expected = linux("wadro", ["-n", "-t4", "hello.c"], { "hello.c": sample });
        const status = await run(page);
        assert.match(status, /exit code 0/);
        assert.equal(await page.locator("#stdout").textContent(), await shownInPage(page, expected.stdout));
        assert.match(await page.locator("#stdout").textContent(), /1 : \/\* 漢字のサンプル \*\//);
        assert.equal(await page.locator("#stderr").textContent(), "");
        const output = await downloaded(page, "#stdout-download button", "wadro-output.txt");
        assert.equal(output.toString("hex"), expected.stdout.toString("hex"));
        report("-n -t4 on hello.c: the text shown and the bytes downloaded are the Linux build's");
        await page.screenshot({ path: join(outDir, "page.png"), fullPage: true });

        // ---- a line warning
        const bad = Buffer.from("ok\n\x82\x20x\nend\n", "latin1");
        await addFiles(page, [["BAD.TXT", bad]]);
        await setCommandLine(page, "-m BAD.TXT");
        await run(page);
        const warned = linux("wadro", ["-m", "BAD.TXT"], { "BAD.TXT": bad });
        assert.equal(await page.locator("#stderr").textContent(), await shownInPage(page, warned.stderr));
        assert.match(await page.locator("#stderr").textContent(), /BAD\.TXT +2 : 行中に２バイト目が不正な全角がある␇/);
        report("a line warning is shown decoded, its BEL visible");

        // ---- a bad option
        await setCommandLine(page, "-x HELLO.C");
        const refused = await run(page);
        assert.match(refused, /exit code 1/);
        const badOption = linux("wadro", ["-x", "hello.c"], { "hello.c": sample });
        assert.equal(await page.locator("#stdout").textContent(), await shownInPage(page, badOption.stdout));
        assert.match(await page.locator("#stdout").textContent(), /^指定されたオプションがおかしい/);
        report("a bad option's message is shown decoded, with exit code 1");

        // ---- in place, with the backup
        await page.uncheck("#opt-n");
        await page.selectOption("#opt-o", "in-place");
        await page.locator('#files tr:has-text("BAD.TXT") input[type=checkbox]').uncheck();
        assert.equal(await page.inputValue("#command-line"), "-t4 -o HELLO.C");
        const rewritten = linux("wadro", ["-t4", "-o", "hello.c"], { "hello.c": sample });
        assert.match(await run(page), /exit code 0/);
        await page.waitForSelector('#files tr:has-text("hello.bak")');
        assert.equal(await page.inputValue("#command-line"), "-t4 -o HELLO.C", "the line run stays");
        const newFile = await downloaded(page, '#written button[data-download="hello.c"]', "hello.c");
        const backup = await downloaded(page, '#written button[data-download="hello.bak"]', "hello.bak");
        assert.deepEqual(Object.keys(rewritten.files).sort(), ["hello.bak", "hello.c"]);
        assert.equal(newFile.toString("hex"), rewritten.files["hello.c"].toString("hex"));
        assert.equal(backup.toString("hex"), sample.toString("hex"));
        report("-t4 -o rewrites hello.c in place and keeps hello.bak, as the Linux build does");

        assert.deepEqual(problems, []);

        // ---- no request after load; one that is tried is refused
        const tried = await page.evaluate(async (probe) => {
            try {
                await fetch(probe);
                return "fetched";
            } catch {
                return "refused";
            }
        }, `${url}/probe`);
        assert.equal(tried, "refused");
        assert.deepEqual(served, ["/index.html"]);
        assert.deepEqual(requests.filter((r) => !r.startsWith("blob:") && !r.startsWith("data:")), [`${url}/index.html`]);
        assert.match(problems.join("\n"), /violates the following Content Security Policy directive: "default-src 'none'"/);
        problems.length = 0;
        report("no request went out after the page loaded; a fetch is refused by its policy");

        // ---- 10 MB
        const big = bigText();
        await addFiles(page, [["BIG.TXT", big]]);
        await page.selectOption("#opt-o", "");
        await setCommandLine(page, "-n -t4 BIG.TXT");
        const clicked = performance.now();
        assert.match(await run(page), /exit code 0/);
        const shownAfter = performance.now() - clicked;
        const inPageMs = Number(await page.getAttribute("#run-time", "data-milliseconds"));
        const bigOutput = await downloaded(page, "#stdout-download button", "wadro-output.txt");
        const linuxRuns = [0, 1, 2, 3, 4].map(() => linux("wadro", ["-n", "-t4", "BIG.TXT"], { "BIG.TXT": big }));
        assert.equal(sha(bigOutput), sha(linuxRuns[0].stdout));
        const linuxMs = Math.min(...linuxRuns.map((r) => r.milliseconds));
        report(
            `10 MB with -n -t4 (${bigOutput.length} bytes out, the Linux build's bytes): ` +
                `${inPageMs.toFixed(0)} ms in the page (${shownAfter.toFixed(0)} ms from the click until shown), ` +
                `${linuxMs.toFixed(0)} ms for the Linux build (best of 5, process start included)`,
        );
        assert.deepEqual(problems, []);

        // ---- the DOS names shown are those the programs give
        await page.click("#clear");
        await addFiles(page, [["report_may.txt", sample], ["report_april.txt", sample], [".profile", sample]]);
        const shownNames = await page.$$eval("#files tbody tr", (rows) =>
            rows.map((row) => [row.cells[1].textContent, row.cells[2].textContent]),
        );
        assert.deepEqual(shownNames, [
            ["REPORT~1.TXT", "report_april.txt"], ["REPORT~2.TXT", "report_may.txt"], ["(hidden)", ".profile"],
        ]);
        assert.equal(await page.inputValue("#command-line"), "-t4 REPORT~1.TXT REPORT~2.TXT");
        report("long names are listed by their aliases and a dot-file as hidden, and named so on the command line");
        assert.deepEqual(problems, []);
        await page.close();

        // ---- from a file:// address
        const local = await openPage(browser, pathToFileURL(pagePath).href);
        await local.page.click("#help");
        await local.page.waitForFunction(() => document.querySelector("#stdout").textContent.startsWith("use: wadro"));
        assert.deepEqual(local.problems, []);
        report("the page works from a file:// address");
    } finally {
        server.close();
        await browser.close();
    }
}

await main();
console.log(`screenshot: ${join(outDir, "page.png")}`);
