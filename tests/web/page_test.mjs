// The page driven in the system's Chromium (playwright-core, which downloads
// no browser), loaded from a local server and from a file:// address, as a
// Japanese user without a command line would use it: files of Japanese
// names and long names chosen and converted by clicking alone, fifty of
// them through runs that each fit a DOS command line, outputs downloaded
// under their files' names and as one zip, every output byte-exact against
// the Linux build; the keyboard alone; axe-core's WCAG 2.1 A and AA rules in
// Japanese and in English; the English switch remembered; a typed command
// line kept; backups never ticked; a second file of the same name asked
// about; fields refused with the program's range; a UTF-8 file found and
// converted; a narrow screen, 200 % zoom and the dark scheme; progress and
// Cancel; and no request once the page has loaded.
//
//   node page_test.mjs --page build/web/index.html --linux build --out DIR
//
// DIR receives the screenshot (page.png) and the downloads.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

import { chromium } from "playwright-core";
import { findChromium } from "./chromium.mjs";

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
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const sjis = (text) => shiftJis(text);

// Text in Shift-JIS, by the browser-independent table of Node's decoder.
const sjisTable = (() => {
    const decoder = new TextDecoder("shift_jis");
    const table = new Map();
    for (let b = 0; b < 0x80; b++) table.set(String.fromCharCode(b), [b]);
    for (let b = 0xa1; b <= 0xdf; b++) table.set(decoder.decode(Uint8Array.of(b)), [b]);
    for (let lead = 0x81; lead <= 0xfc; lead++) {
        if (lead > 0x9f && lead < 0xe0) continue;
        for (let trail = 0x40; trail <= 0xfc; trail++) {
            if (trail === 0x7f) continue;
            const c = decoder.decode(Uint8Array.of(lead, trail));
            if ([...c].length === 1 && c !== "\ufffd" && !table.has(c)) table.set(c, [lead, trail]);
        }
    }
    return table;
})();
function shiftJis(text) {
    return Buffer.from([...text].flatMap((c) => {
        const bytes = sjisTable.get(c);
        if (bytes === undefined) throw new Error(`no Shift-JIS form for ${c}`);
        return bytes;
    }));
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
        for (const name of readdirSync(work)) after[name] = readFileSync(join(work, name));
        return { stdout: run.stdout, stderr: run.stderr, exit: run.status, files: after, milliseconds };
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");

// A zip's entries read back by Python's zipfile, which shares no code with
// the page's zip writer: name -> bytes.
function unzipped(path) {
    const script =
        "import sys, zipfile, json, base64\n" +
        "z = zipfile.ZipFile(sys.argv[1])\n" +
        "print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode() for i in z.infolist()}))";
    const listed = JSON.parse(execFileSync("python3", ["-c", script, path], { maxBuffer: 1 << 28, encoding: "utf8" }));
    return Object.fromEntries(Object.entries(listed).map(([name, data]) => [name, Buffer.from(data, "base64")]));
}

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

async function openPage(context, url) {
    const page = await context.newPage();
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

const newContext = (browser, extra = {}) =>
    browser.newContext({ viewport: { width: 1180, height: 900 }, acceptDownloads: true, ...extra });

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

// A run started by `start` (a click of Run unless told), once it has ended:
// the status's text and the exit code of the worst run.
async function run(page, start = () => page.click("#run")) {
    const before = (await page.getAttribute("#status", "data-ended")) ?? "0";
    await start();
    await page.waitForFunction((old) => (document.querySelector("#status").dataset.ended ?? "0") !== old, before, {
        timeout: 120_000,
    });
    return {
        status: await page.locator("#status").textContent(),
        exitCode: await page.getAttribute("#status", "data-exit-code"),
        runs: Number(await page.getAttribute("#status", "data-runs")),
    };
}

async function downloaded(page, selector, name) {
    const [download] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
    assert.equal(download.suggestedFilename(), name);
    const path = join(outDir, "downloads", name);
    mkdirSync(dirname(path), { recursive: true });
    await download.saveAs(path);
    return readFileSync(path);
}

async function downloadedZip(page) {
    await downloaded(page, "#download-all", "wadro.zip");
    return unzipped(join(outDir, "downloads", "wadro.zip"));
}

const outputButton = (name) => `#output-list button[data-download="${name}"]`;
const writtenButton = (name) => `#written button[data-download="${name}"]`;
const row = (name) => `#files tbody tr[data-path="${name}"]`;

// The files added through the chooser, once the page lists them.
async function addFiles(page, files) {
    await page.setInputFiles("#chooser", files.map(([name, buffer]) => ({ name, mimeType: "text/plain", buffer })));
    await waitListed(page, files.map(([name]) => name));
}

async function waitListed(page, names) {
    await page.waitForFunction((wanted) => {
        const listed = [...document.querySelectorAll("#files tbody tr")].map((tr) => tr.dataset.path);
        return wanted.every((name) => listed.includes(name));
    }, names);
}

async function listedFiles(page) {
    return page.$$eval("#files tbody tr", (rows) =>
        rows.map((tr) => ({
            name: tr.cells[1].textContent,
            dosName: tr.cells[2].textContent,
            ticked: tr.querySelector("input[type=checkbox]").checked,
        })),
    );
}

async function clearFiles(page) {
    await page.click("#clear");
    await page.waitForFunction(() => document.querySelectorAll("#files tbody tr").length === 0);
}

// axe-core in the page (through the driver, which the page's policy does
// not govern): the WCAG 2.1 A and AA rules' violations, as "rule: target".
async function axeViolations(page) {
    const found = await page.evaluate(async (source) => {
        if (window.axe === undefined) (0, eval)(source);
        const result = await window.axe.run(document, {
            runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] },
        });
        return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
    }, axeSource);
    return found;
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

const minutes = sjis("会議録\r\n\t議題:\t予算\r\n  出席:  山田　佐藤\t \r\n");
const spring = sjis("議事録 2024年 春\r\n\t一、\t開会\r\n");
const memo = (i) => sjis(`メモ ${i}\r\n\t項目\t${i}\r\n`);
const memoName = (i) => `メモ${String(i).padStart(2, "0")}.txt`;

// ---- the page from a server: conversions against the Linux build

async function conversions(page) {
    // -n -t4 on a Shift-JIS file: the text shown and the bytes downloaded.
    await addFiles(page, [["hello.c", sample]]);
    await page.check("#opt-n");
    await page.check("#opt-t");
    await page.fill("#opt-t-width", "4");
    assert.equal(await page.inputValue("#command-line"), "-t4 -n HELLO.C");
    const expected = linux("wadro", ["-n", "-t4", "hello.c"], { "hello.c": sample });
    assert.equal((await run(page)).exitCode, "0");
    assert.equal(await page.locator("#stdout").textContent(), await shownInPage(page, expected.stdout));
    assert.match(await page.locator("#stdout").textContent(), /1 : \/\* 漢字のサンプル \*\//);
    const output = await downloaded(page, outputButton("hello.c"), "hello.c");
    assert.equal(output.toString("hex"), expected.stdout.toString("hex"));
    report("-n -t4 on hello.c: shown and downloaded under its own name, the Linux build's bytes");

    // A line warning, decoded with its BEL visible.
    const bad = Buffer.from("ok\n\x82\x20x\nend\n", "latin1");
    await addFiles(page, [["BAD.TXT", bad]]);
    await page.fill("#command-line", "-m BAD.TXT");
    await run(page);
    const warned = linux("wadro", ["-m", "BAD.TXT"], { "BAD.TXT": bad });
    assert.equal(await page.locator("#stderr").textContent(), await shownInPage(page, warned.stderr));
    assert.match(await page.locator("#stderr").textContent(), /BAD\.TXT +2 : 行中に２バイト目が不正な全角がある␇/);
    report("a line warning is shown decoded, its BEL visible");

    // A bad option's message, as the program wrote it.
    await page.fill("#command-line", "-x HELLO.C");
    assert.equal((await run(page)).exitCode, "1");
    const badOption = linux("wadro", ["-x", "hello.c"], { "hello.c": sample });
    assert.equal(await page.locator("#stdout").textContent(), await shownInPage(page, badOption.stdout));
    assert.match(await page.locator("#stdout").textContent(), /^指定されたオプションがおかしい/);
    report("a bad option's message is shown decoded, with exit code 1");

    // kadrix over both files, its counts and sum as on Linux.
    await page.check("#mode-form");
    await page.check('input[name="program"][value="kadrix"]');
    await page.check("#opt-sum");
    assert.equal(await page.inputValue("#command-line"), "-s BAD.TXT HELLO.C");
    assert.equal((await run(page)).exitCode, "0");
    const counted = linux("kadrix", ["-s", "BAD.TXT", "HELLO.C"], { "BAD.TXT": bad, "HELLO.C": sample });
    assert.equal((await downloaded(page, outputButton("行数.txt"), "行数.txt")).toString("hex"), counted.stdout.toString("hex"));
    report("kadrix -s over two files: its counts downloaded as 行数.txt, the Linux build's bytes");
    await page.uncheck("#opt-sum");
    await page.check('input[name="program"][value="wadro"]');
    await clearFiles(page);
    await page.check("#mode-form");
    await page.uncheck("#opt-n");
}

// Japanese names, a name with blanks, in place with backups that are never
// ticked for the next run, and the zip of what the run wrote.
async function japaneseNames(page) {
    await addFiles(page, [["会議録.txt", minutes], ["議事録 2024年 春.txt", spring]]);
    assert.deepEqual(await listedFiles(page), [
        { name: "会議録.txt", dosName: "会議録.TXT", ticked: true },
        { name: "議事録 2024年 春.txt", dosName: "議事録~1.TXT", ticked: true },
    ]);
    assert.equal(await page.inputValue("#command-line"), "-t4 会議録.TXT 議事録~1.TXT");
    assert.equal(await page.getAttribute(`${row("会議録.txt")} button[data-download]`, "aria-label"), "会議録.txt をダウンロード");
    assert.equal(await page.getAttribute(`${row("会議録.txt")} input[type=checkbox]`, "aria-label"), "会議録.txt を使う");

    // To the page: one run a file, each output under its file's name.
    const result = await run(page);
    assert.equal(result.exitCode, "0");
    assert.equal(result.runs, 2);
    for (const [name, bytes] of [["会議録.txt", minutes], ["議事録 2024年 春.txt", spring]]) {
        const expected = linux("wadro", ["-t4", "A.TXT"], { "A.TXT": bytes }).stdout;
        assert.equal((await downloaded(page, outputButton(name), name)).toString("hex"), expected.toString("hex"), name);
    }
    report("会議録.txt and 議事録 2024年 春.txt: listed as 会議録.TXT and 議事録~1.TXT, converted by clicking, downloaded under their names");

    // In place: the files rewritten, their backups new and not ticked.
    await page.selectOption("#opt-o", "in-place");
    assert.equal(await page.inputValue("#command-line"), "-t4 -o 会議録.TXT 議事録~1.TXT");
    assert.equal((await run(page)).exitCode, "0");
    await waitListed(page, ["会議録.bak", "議事録 2024年 春.bak"]);
    const listed = await listedFiles(page);
    assert.deepEqual(listed.filter((f) => f.name.endsWith(".bak")).map((f) => f.ticked), [false, false]);
    assert.equal(await page.inputValue("#command-line"), "-t4 -o 会議録.TXT 議事録~1.TXT", "backups are not named");
    const linuxInPlace = linux("wadro", ["-t4", "-o", "A.TXT", "B.TXT"], { "A.TXT": minutes, "B.TXT": spring });
    assert.equal((await downloaded(page, writtenButton("会議録.txt"), "会議録.txt")).toString("hex"), linuxInPlace.files["A.TXT"].toString("hex"));
    assert.equal((await downloaded(page, writtenButton("会議録.bak"), "会議録.bak")).toString("hex"), minutes.toString("hex"));

    // A second run in place works, and its backups hold the first run's output.
    assert.equal((await run(page)).exitCode, "0");
    const zip = await downloadedZip(page);
    assert.deepEqual(Object.keys(zip).sort(), ["会議録.bak", "会議録.txt", "議事録 2024年 春.bak", "議事録 2024年 春.txt"]);
    assert.equal(zip["会議録.bak"].toString("hex"), linuxInPlace.files["A.TXT"].toString("hex"));
    assert.equal(zip["議事録 2024年 春.txt"].toString("hex"), linuxInPlace.files["B.TXT"].toString("hex"));
    report("in place: backups never ticked, a second run works, one zip of the files under their names");
    await page.selectOption("#opt-o", "");
    await clearFiles(page);
}

// Fifty メモNN.txt: in place through runs that each fit 127 bytes, and to
// the page one run a file; every file as the Linux build makes it.
async function fiftyFiles(page) {
    const files = Array.from({ length: 50 }, (_, i) => [memoName(i + 1), memo(i + 1)]);
    await addFiles(page, files);
    const expected = Object.fromEntries(files.map(([, bytes], i) => [
        `M${i}.TXT`, linux("wadro", ["-t4", "-o", "A.TXT"], { "A.TXT": bytes }).files["A.TXT"],
    ]));

    await page.selectOption("#opt-o", "in-place");
    const runs = Number(await page.getAttribute("#batch-note", "data-runs"));
    assert.ok(runs > 1);
    assert.match(await page.locator("#batch-note").textContent(), new RegExp(`50 個のファイルを ${runs} 回に分けて実行します`));
    const inPlace = await run(page);
    assert.equal(inPlace.exitCode, "0");
    assert.equal(inPlace.runs, runs);
    const zip = await downloadedZip(page);
    assert.equal(Object.keys(zip).length, 100);
    files.forEach(([name], i) => {
        assert.equal(zip[name].toString("hex"), expected[`M${i}.TXT`].toString("hex"), name);
        assert.equal(zip[name.replace(".txt", ".bak")].toString("hex"), files[i][1].toString("hex"));
    });
    report(`50 メモNN.txt rewritten in place in ${runs} runs that each fit the command line, one zip of 100 files`);

    // Into one file, which every run would start anew: refused.
    await page.selectOption("#opt-o", "path");
    await page.fill("#opt-o-path", "ALL.TXT");
    assert.match(await page.locator("#batch-note").textContent(), /1 回のコマンド行に入りきりません/);
    const ended = await page.getAttribute("#status", "data-ended");
    await page.click("#run");
    assert.match(await page.locator("#status").textContent(), /1 回のコマンド行に入りきりません/);
    assert.equal(await page.getAttribute("#status", "data-ended"), ended);
    report("50 files into one file are refused, as each run would start the file anew");

    await page.selectOption("#opt-o", "");
    assert.match(await page.locator("#batch-note").textContent(), /50 個のファイルを 1 つずつ 50 回実行します/);
    assert.equal((await run(page)).runs, 50);
    const outputs = await downloadedZip(page);
    assert.deepEqual(Object.keys(outputs).sort(), files.map(([name]) => name).sort());
    files.forEach(([name], i) => {
        const again = linux("wadro", ["-t4", "A.TXT"], { "A.TXT": expected[`M${i}.TXT`] }).stdout;
        assert.equal(outputs[name].toString("hex"), again.toString("hex"), name);
    });
    report("50 files to the page: 50 runs, each output in the zip under its file's name");
    await clearFiles(page);
}

// The same name chosen again: the page asks, and does what was answered.
async function sameName(page) {
    await addFiles(page, [["会議録.txt", minutes]]);
    const cases = [
        { answer: "#same-name-cancel", bytes: sjis("別\r\n"), rows: [["会議録.txt", minutes.length]] },
        { answer: "#same-name-both", bytes: sjis("二つ目\r\n"), rows: [["会議録 (2).txt", 8], ["会議録.txt", minutes.length]] },
        { answer: "#same-name-replace", bytes: sjis("新\r\n"), rows: [["会議録 (2).txt", 8], ["会議録.txt", 4]] },
    ];
    for (const { answer, bytes, rows } of cases) {
        await page.setInputFiles("#chooser", [{ name: "会議録.txt", mimeType: "text/plain", buffer: bytes }]);
        await page.waitForSelector("#same-name[open]");
        assert.match(await page.locator("#same-name-title").textContent(), /「会議録.txt」はもう追加されています/);
        await page.click(answer);
        await page.waitForFunction(
            (want) => JSON.stringify([...document.querySelectorAll("#files tbody tr")]
                .map((tr) => [tr.dataset.path, Number(tr.cells[3].textContent.replace(/\D/g, ""))]).sort()) === JSON.stringify(want),
            rows,
        );
    }
    report("a second file of the same name asks: cancel keeps the first, keep both renames, replace replaces");
    await clearFiles(page);
}

// The settings back as the page starts with them, the command line built.
async function resetForm(page) {
    await page.evaluate(() => {
        document.getElementById("settings").reset();
        document.getElementById("opt-t").dispatchEvent(new Event("input"));
    });
}

// Each field refuses what its option refuses, with the range in the
// message, and the run is refused until it is corrected.
async function fieldRefusals(page) {
    await addFiles(page, [["hello.c", sample]]);
    const cases = [
        { tick: "#opt-t", field: "#opt-t-width", value: "1e1", message: /1 から 16 までの整数/ },
        { tick: "#opt-t", field: "#opt-t-width", value: "-1", message: /1 から 16 までの整数/ },
        { tick: "#opt-t", field: "#opt-t-width", value: "", message: /1 から 16 までの整数/ },
        { tick: "#opt-t", field: "#opt-t-width", value: "17", message: /1 から 16 までの整数/ },
        { tick: "#opt-s", field: "#opt-s-width", value: "256", message: /1 から 255 までの整数/ },
        { tick: "#opt-s", field: "#opt-z", value: "8", message: /-s のタブの幅 \(8\) より小さい/ },
        { tick: null, field: "#opt-d", value: "65536", message: /0 から 65535 までの整数/ },
        { tick: "#opt-n", field: "#opt-n-width", value: "17", message: /0 から 16 までの整数/ },
        { tick: "#opt-n", field: "#opt-n-step", value: "0", message: /1 から 65535 までの整数/ },
        { tick: "#opt-n", field: "#opt-n-start", value: "4294967296", message: /0 から 4294967295 までの整数/ },
        { tick: "#opt-n", field: "#opt-n-separator", value: `'"`, message: /' と " の両方は使えません/ },
        { tick: "#opt-n", field: "#opt-n-separator", value: "あ".repeat(15), message: /29 バイトまで.*30 バイト/ },
        { tick: "#opt-n", field: "#opt-n-separator", value: "🍣", message: /Shift-JIS にない文字があります: 🍣/ },
        { select: "path", field: "#opt-o-path", value: "", message: /名前を入れてください/ },
        { select: "path", field: "#opt-o-path", value: "A B.TXT", message: /空白や ' " は使えません/ },
    ];
    for (const { tick, select, field, value, message } of cases) {
        const what = `${field} = ${JSON.stringify(value)}`;
        if (tick) await page.check(tick);
        if (select) await page.selectOption("#opt-o", select);
        await page.fill(field, value);
        assert.match(await page.locator(`${field}-error`).textContent(), message, what);
        assert.equal(await page.getAttribute(field, "aria-invalid"), "true", what);
        const ended = await page.getAttribute("#status", "data-ended");
        await page.click("#run");
        assert.match(await page.locator("#status").textContent(), /実行しません: 設定に直すところがあります（1 か所）/, what);
        assert.equal(await page.getAttribute("#status", "data-ended"), ended, `${what}: not run`);
        assert.equal(await page.evaluate(() => document.activeElement.id), field.slice(1), `${what}: focused`);
        await resetForm(page);
    }
    // What the fields do take, as the command line shows it.
    const accepted = [
        { ticks: ["#opt-t"], fills: [["#opt-t-width", "16"]], line: "-t16 HELLO.C" },
        { ticks: ["#opt-s"], fills: [["#opt-s-width", "255"], ["#opt-z", "254"]], line: "-s255 -z254 HELLO.C" },
        { ticks: ["#opt-n"], fills: [["#opt-n-width", "0"], ["#opt-n-start", "4294967295"], ["#opt-n-separator", `a"b`]], line: `-n0,1,4294967295,'a"b' HELLO.C` },
        { ticks: ["#opt-e"], fills: [["#opt-d", "65535"]], line: "-d65535 -e HELLO.C" },
    ];
    for (const { ticks, fills, line } of accepted) {
        for (const tick of ticks) await page.check(tick);
        for (const [field, value] of fills) await page.fill(field, value);
        assert.equal(await page.inputValue("#command-line"), line);
        const words = line.split(" ").slice(0, -1);
        const expected = linux("wadro", [...words, "hello.c"], { "hello.c": sample });
        const result = await run(page);
        assert.equal(result.exitCode, String(expected.exit), line);
        assert.equal(await page.locator("#stdout").textContent(), await shownInPage(page, expected.stdout), line);
        await resetForm(page);
    }
    report(`${cases.length} refused field values each name the program's range and stop the run; the limits themselves run as on Linux`);
    await clearFiles(page);
}

// A typed command line stays through changes of the form until the user
// asks for the form's line again.
async function typedLineKept(page) {
    await addFiles(page, [["hello.c", sample]]);
    await page.fill("#command-line", "-m HELLO.C");
    assert.equal(await page.isChecked("#mode-typed"), true);
    await page.check("#opt-t");
    await page.selectOption("#opt-r", "1");
    await addFiles(page, [["会議録.txt", minutes]]);
    assert.equal(await page.inputValue("#command-line"), "-m HELLO.C");
    assert.equal((await run(page)).exitCode, "0");
    assert.equal(await page.inputValue("#command-line"), "-m HELLO.C");
    await page.check("#mode-form");
    assert.equal(await page.inputValue("#command-line"), "-t4 -r1 HELLO.C 会議録.TXT");
    report("a typed command line is kept through form changes, files added and a run; the form's line comes back on request");
    await page.uncheck("#opt-t");
    await page.selectOption("#opt-r", "");
    await clearFiles(page);
}

// A file written in UTF-8 by mistake is told apart and converted; one with a
// character Shift-JIS lacks names the character and stays as it was.
async function utf8Files(page) {
    const utf8 = Buffer.from("会議録です\r\n～おはよう～\r\n", "utf8");
    const sushi = Buffer.from("今日は\r\n寿司🍣です\r\n", "utf8");
    // Whether each file is taken for UTF-8: "あい" in UTF-8 is also valid
    // Shift-JIS (three pairs), and half-width "ﾂｱ" in Shift-JIS is also
    // valid UTF-8 ("±").
    const cases = [
        ["utf8.txt", utf8, true],
        ["sushi.txt", sushi, true],
        ["挨拶.txt", Buffer.from("あい\r\n", "utf8"), true],
        ["会議録.txt", minutes, false],
        ["kana.txt", sjis("ﾂｱ\r\n"), false],
        ["ascii.txt", Buffer.from("plain\r\n"), false],
    ];
    await addFiles(page, cases.map(([name, bytes]) => [name, bytes]));
    const notes = await page.$$eval("#utf8-notes li", (items) => items.map((li) => li.dataset.path));
    assert.deepEqual(notes.sort(), cases.filter(([, , utf]) => utf).map(([name]) => name).sort());
    assert.match(await page.locator('#utf8-notes li[data-path="utf8.txt"]').textContent(), /utf8.txt は Shift-JIS ではなく UTF-8/);
    await page.click('#utf8-notes button[aria-label="utf8.txt を Shift-JIS に変換する"]');
    await page.waitForSelector('#utf8-notes li[data-path="utf8.txt"]:has-text("変換しました")');
    const converted = await downloaded(page, `${row("utf8.txt")} button[data-download]`, "utf8.txt");
    assert.equal(converted.toString("hex"), sjis("会議録です\r\n～おはよう～\r\n").toString("hex"));
    await page.click('#utf8-notes button[aria-label="sushi.txt を Shift-JIS に変換する"]');
    await page.waitForSelector('#utf8-notes li[data-path="sushi.txt"]:has-text("変換できません")');
    assert.match(await page.locator('#utf8-notes li[data-path="sushi.txt"]').textContent(), /🍣 \(U\+1F363\) は Shift-JIS にありません（2 行目）/);
    const kept = await downloaded(page, `${row("sushi.txt")} button[data-download]`, "sushi.txt");
    assert.equal(kept.toString("hex"), sushi.toString("hex"));
    report("a UTF-8 file is found and converted to Shift-JIS; 🍣 is named with its line and the file kept");
    await page.setInputFiles("#chooser", [{ name: "寿司🍣.txt", mimeType: "text/plain", buffer: minutes }]);
    await page.waitForFunction(() => document.querySelector("#files-note").textContent !== "");
    assert.match(await page.locator("#files-note").textContent(), /寿司🍣.txt（Shift-JIS にない文字: 🍣）/);
    assert.equal((await listedFiles(page)).some((f) => f.name.startsWith("寿司")), false);
    report("a name Shift-JIS cannot spell is refused, its character named");
    await clearFiles(page);
}

// The progress bar over a run of a large file dropped on the page, and a
// Cancel that leaves the files as they were.
async function progressAndCancel(page) {
    await page.evaluate(() => {
        const line = [0x8d, 0x73, 0x09, 0x6c, 0x69, 0x6e, 0x65, 0x0d, 0x0a]; // 行, a tab, "line"
        const unit = new Blob([Uint8Array.from({ length: line.length << 16 }, (_, i) => line[i % line.length])]);
        const file = new File(Array(300).fill(unit), "BIG.TXT");
        const transfer = new DataTransfer();
        transfer.items.add(file);
        document.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await waitListed(page, ["BIG.TXT"]);
    await page.selectOption("#opt-o", "in-place");
    await page.check("#opt-t");
    const ended = run(page);
    await page.waitForFunction(() => document.querySelector("#progress").value > 0, null, { timeout: 60_000 });
    assert.equal(await page.locator("#progress").getAttribute("max") !== null, true);
    assert.equal(await page.evaluate(() => document.querySelector("#progress").labels[0].textContent), "入力ファイルを読んだ割合");
    await page.click("#cancel");
    const result = await ended;
    assert.match(result.status, /中止しました/);
    assert.deepEqual((await listedFiles(page)).map((f) => f.name), ["BIG.TXT"]);
    report("a large dropped file shows its progress in a named progress bar; Cancel leaves the files as they were");
    await page.selectOption("#opt-o", "");
    await page.uncheck("#opt-t");
    await clearFiles(page);
}

// ---- accessibility and screens

async function accessibility(page, when) {
    for (const language of ["ja", "en"]) {
        if ((await page.getAttribute("html", "lang")) !== language) await page.click("#language");
        assert.equal(await page.getAttribute("html", "lang"), language);
        assert.deepEqual(await axeViolations(page), [], `${when}, ${language}`);
    }
    await page.click("#language");
    assert.equal(await page.getAttribute("html", "lang"), "ja");
}

async function keyboardOnly(browser, url) {
    const context = await newContext(browser);
    const { page, problems } = await openPage(context, url);
    // The driver takes the chooser over once it listens for it, which it
    // asks of the browser asynchronously: it listens from here on.
    const chosen = new Promise((resolve) => page.once("filechooser", resolve));
    // Tab from the top of the page to the chooser's button; Enter opens it.
    let reached = false;
    for (let i = 0; i < 10 && !reached; i++) {
        await page.keyboard.press("Tab");
        reached = (await page.evaluate(() => document.activeElement.id)) === "choose";
    }
    assert.ok(reached, "Tab reaches the chooser's button");
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notEqual(outline, "none", "the focus is visible");
    await page.keyboard.press("Enter");
    const chooser = await chosen;
    await chooser.setFiles([{ name: "会議録.txt", mimeType: "text/plain", buffer: minutes }]);
    await waitListed(page, ["会議録.txt"]);
    // On to the command line, and Enter runs it.
    reached = false;
    for (let i = 0; i < 60 && !reached; i++) {
        await page.keyboard.press("Tab");
        const focused = await page.evaluate(() => [document.activeElement.id, getComputedStyle(document.activeElement).outlineStyle]);
        assert.notEqual(focused[1], "none", `the focus on #${focused[0]} is visible`);
        reached = focused[0] === "command-line";
    }
    assert.ok(reached, "Tab reaches the command line");
    const result = await run(page, () => page.keyboard.press("Enter"));
    assert.equal(result.exitCode, "0");
    assert.equal(await page.locator("#status").getAttribute("role"), "status");
    assert.deepEqual(problems, []);
    report("keyboard alone: Tab to the chooser's button, Enter opens it, Enter runs; the focus is visible on every stop");
    await context.close();
}

async function languageRemembered(browser, url) {
    const context = await newContext(browser);
    const { page } = await openPage(context, url);
    assert.equal(await page.getAttribute("html", "lang"), "ja");
    assert.equal(await page.locator("#choose").textContent(), "ファイルを選ぶ");
    await page.click("#language");
    assert.equal(await page.getAttribute("html", "lang"), "en");
    assert.equal(await page.locator("#choose").textContent(), "Choose files");
    await page.reload();
    await page.waitForSelector("body[data-ready=true]");
    assert.equal(await page.getAttribute("html", "lang"), "en");
    assert.equal(await page.locator("#choose").textContent(), "Choose files");
    await addFiles(page, [["会議録.txt", minutes]]);
    assert.equal(await page.getAttribute(`${row("会議録.txt")} button[data-download]`, "aria-label"), "Download 会議録.txt");
    await page.click("#language");
    await page.reload();
    await page.waitForSelector("body[data-ready=true]");
    assert.equal(await page.getAttribute("html", "lang"), "ja");
    report("the English switch is remembered across a reload, and so is the way back");
    await context.close();
}

// No sideways scrolling at 375 px nor at 200 % zoom of a 1280 px window, with
// files and a result; the dark scheme's background dark.
async function screens(browser, url) {
    for (const [width, colorScheme] of [[375, "light"], [640, "light"], [375, "dark"]]) {
        const context = await newContext(browser, { viewport: { width, height: 800 }, colorScheme });
        const { page } = await openPage(context, url);
        await addFiles(page, [["議事録 2024年 春.txt", spring], ["会議録.txt", minutes]]);
        await page.check("#opt-n");
        await run(page);
        await page.selectOption("#opt-o", "path");
        const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(scrollWidth <= width, `${width} px: the page is ${scrollWidth} px wide`);
        const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        const [r, g, b] = background.match(/\d+/g).map(Number);
        const luminance = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
        assert.ok(colorScheme === "dark" ? luminance < 0.2 : luminance > 0.8, `${colorScheme}: background ${background}`);
        if (colorScheme === "dark") assert.deepEqual(await axeViolations(page), [], "dark");
        await context.close();
    }
    report("no sideways scrolling at 375 px and at 640 px (200 % of 1280); the dark scheme dark and without violations");
}

async function main() {
    const browser = await chromium.launch({
        executablePath: findChromium(options.chromium),
        args: [
            "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync",
        ],
    });
    const { server, requests: served, url } = await serve();
    try {
        const context = await newContext(browser);
        const { page, problems, requests } = await openPage(context, `${url}/index.html`);
        assert.deepEqual(served, ["/index.html"]);
        assert.equal(await page.getAttribute("html", "lang"), "ja");
        report("the page loads from a server with one request, in Japanese");

        // The browser's decoder gives the same characters as Node's for every
        // double-byte pair, so names and texts are spelled alike in the page
        // and in the tests under Node.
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
        assert.deepEqual(pairs.filter((pair, i) => inNode[i] !== inPage[i]), []);
        report(`the browser decodes the ${inNode.filter(Boolean).length} characters of the double-byte pairs as Node does`);
        await accessibility(page, "empty");

        await conversions(page);
        await japaneseNames(page);
        await addFiles(page, [["会議録.txt", minutes], ["議事録 2024年 春.txt", spring]]);
        await accessibility(page, "with files");
        await run(page);
        await accessibility(page, "after a run");
        await page.screenshot({ path: join(outDir, "page.png"), fullPage: true });
        report("axe-core: no WCAG 2.1 A or AA violation, in Japanese and English, empty, with files and after a run");
        await clearFiles(page);

        await fiftyFiles(page);
        await sameName(page);
        await typedLineKept(page);
        await utf8Files(page);
        await progressAndCancel(page);
        await fieldRefusals(page);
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
        await page.fill("#command-line", "-n -t4 BIG.TXT");
        const clicked = performance.now();
        assert.equal((await run(page)).exitCode, "0");
        const shownAfter = performance.now() - clicked;
        const inPageMs = Number(await page.getAttribute("#status", "data-milliseconds"));
        const bigOutput = await downloaded(page, outputButton("BIG.TXT"), "BIG.TXT");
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
        await clearFiles(page);
        await page.check("#mode-form");
        await addFiles(page, [["report_may.txt", sample], ["report_april.txt", sample], [".profile", sample]]);
        assert.deepEqual((await listedFiles(page)).map((f) => [f.dosName, f.name]), [
            ["REPORT~1.TXT", "report_april.txt"], ["REPORT~2.TXT", "report_may.txt"], ["（プログラムからは見えない）", ".profile"],
        ]);
        assert.equal(await page.inputValue("#command-line"), "REPORT~1.TXT REPORT~2.TXT");
        report("long names are listed by their aliases and a dot-file as hidden, and named so on the command line");
        assert.deepEqual(problems, []);
        await context.close();

        await keyboardOnly(browser, `${url}/index.html`);
        await languageRemembered(browser, `${url}/index.html`);
        await screens(browser, `${url}/index.html`);

        // ---- from a file:// address
        const fileUrl = pathToFileURL(pagePath).href;
        const localContext = await newContext(browser);
        const local = await openPage(localContext, fileUrl);
        await local.page.click("#help");
        await local.page.waitForFunction(() => document.querySelector("#stdout").textContent.startsWith("use: wadro"));
        await addFiles(local.page, [["議事録 2024年 春.txt", spring]]);
        await run(local.page);
        const fromFile = await downloaded(local.page, outputButton("議事録 2024年 春.txt"), "議事録 2024年 春.txt");
        assert.equal(fromFile.toString("hex"), linux("wadro", ["A.TXT"], { "A.TXT": spring }).stdout.toString("hex"));
        assert.deepEqual(local.problems, []);
        await localContext.close();
        await keyboardOnly(browser, fileUrl);
        await languageRemembered(browser, fileUrl);
        report("the page works from a file:// address, a Japanese name with blanks among its files");
    } finally {
        server.close();
        await browser.close();
    }
}

await main();
console.log(`screenshot: ${join(outDir, "page.png")}`);
