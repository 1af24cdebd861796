// The page: the user's files on an in-memory disk, the options as form
// controls that write the command line, a run of wadro or kadrix, and what
// came out, shown and downloadable. Nothing here makes a request.
import { Disk, UnspellableError, codePage932, commandTail, compileProgram, runProgram } from "./dos.mjs";

const $ = (id) => document.getElementById(id);
const codePage = codePage932();
const disk = new Disk(codePage);
const programs = {};
// Names the user has not unticked: a file added is used until unticked.
const unused = new Set();
// The files as the programs see them, from the last listing (Disk.list).
let rows = [];
let listings = 0;

// At most this much of an output is shown; all of it can be downloaded.
const SHOWN_BYTES = 256 << 10;

// ---- the programs, carried in the page as base64 data blocks

async function loadPrograms() {
    for (const name of ["wadro", "kadrix"]) {
        const text = $(`${name}.wasm`).textContent.trim();
        const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
        programs[name] = await compileProgram(bytes);
    }
}
const loaded = loadPrograms();

// ---- showing bytes as text

// Code page 932 decoded; every line end (CR LF, LF, CR) a line break, and the
// other control codes but TAB as their visible symbols (BEL as ␇).
function shownText(bytes) {
    return codePage
        .decode(bytes)
        .replace(/\r\n|\r/g, "\n")
        .replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, (c) =>
            c === "\u007f" ? "\u2421" : String.fromCharCode(0x2400 + c.charCodeAt(0)),
        );
}

function showBytes(element, note, bytes) {
    let shown = bytes;
    note.textContent = "";
    if (bytes.length > SHOWN_BYTES) {
        const cut = bytes.lastIndexOf(0x0a, SHOWN_BYTES);
        shown = bytes.subarray(0, cut > 0 ? cut + 1 : SHOWN_BYTES);
        note.textContent = `Showing the first ${formatSize(shown.length)} of ${formatSize(bytes.length)}; download for all of it.`;
    }
    element.textContent = shownText(shown);
}

function formatSize(n) {
    if (n < 1024) return `${n} bytes`;
    if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
    return `${(n / 1024 / 1024).toFixed(1)} MB`;
}

function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

function button(label, onClick, data = {}) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    Object.assign(b.dataset, data);
    b.addEventListener("click", onClick);
    return b;
}

const lastComponent = (path) => path.slice(path.lastIndexOf("/") + 1);

// ---- the files

async function addFiles(fileList) {
    const refused = [];
    for (const file of fileList) {
        let bytes;
        try {
            bytes = new Uint8Array(await file.arrayBuffer());
        } catch {
            refused.push(`${file.name} (it cannot be read: a folder?)`);
            continue;
        }
        try {
            disk.addFile(file.name, bytes);
            unused.delete(file.name);
        } catch (e) {
            if (!(e instanceof UnspellableError)) throw e;
            refused.push(`${file.name} (code page 932 has no ${e.characters.join(" ")})`);
        }
    }
    $("files-note").textContent = refused.length
        ? `Not added: ${refused.join(", ")}. A DOS program could not name or read them.`
        : "";
    await filesChanged();
}

// The files listed afresh by a program, with the DOS names its next run
// sees them by, and shown; the command line follows unless it is the one
// just run. Only the newest of listings that overlap is shown.
async function filesChanged({ keepCommandLine = false } = {}) {
    const listing = ++listings;
    await loaded;
    const listed = (await disk.list(programs.wadro)).filter((row) => !row.directory);
    if (listing !== listings) return;
    rows = listed;
    showFiles();
    if (!keepCommandLine) buildCommandLine();
}

function showFiles() {
    const body = $("files").tBodies[0];
    body.replaceChildren();
    for (const row of rows) {
        const tr = body.insertRow();
        const use = document.createElement("input");
        use.type = "checkbox";
        use.checked = row.dosName !== "" && !unused.has(row.name);
        use.disabled = row.dosName === "";
        use.title = row.dosName === "" ? "Names that begin with a dot are hidden from DOS programs" : "Name it on the command line";
        use.addEventListener("change", () => {
            if (use.checked) unused.delete(row.name);
            else unused.add(row.name);
            buildCommandLine();
        });
        tr.insertCell().append(use);
        tr.insertCell().textContent = row.dosName || "(hidden)";
        tr.insertCell().textContent = row.name;
        tr.insertCell().textContent = row.size.toLocaleString("en");
        const actions = tr.insertCell();
        actions.append(
            button("Download", () => download(row.name, disk.read(row.spelling)), { download: row.name }),
            button("Remove", () => {
                disk.remove(row.spelling);
                filesChanged();
            }),
        );
    }
    $("files").hidden = rows.length === 0;
    const input = $("stdin-file");
    const chosen = input.value;
    input.replaceChildren(...rows.map((row) => new Option(row.dosName || row.name, row.name)));
    if (rows.some((row) => row.name === chosen)) input.value = chosen;
}

// The DOS names of the files to name on the command line, in DOS order.
function usedNames() {
    return rows.filter((row) => row.dosName !== "" && !unused.has(row.name)).map((row) => row.dosName);
}

// ---- the command line

const checked = (id) => $(id).checked;
const value = (id) => $(id).value.trim();

// A -n separator as one word: quoted with ' or " when it holds a blank (the
// program's own quoting; the quotes stay out of the separator).
function separatorWord(separator) {
    if (!/[ \t]/.test(separator) && !/^['"]/.test(separator)) return separator;
    const quote = separator.includes("'") ? '"' : "'";
    return quote + separator + quote;
}

function wadroOptions() {
    const words = [];
    let letters = "";
    if (checked("opt-t")) letters += `t${value("opt-t-width")}`;
    if (checked("opt-s")) {
        letters += `s${value("opt-s-width")}`;
        if (value("opt-z") !== "") letters += `z${value("opt-z")}`;
        if (checked("opt-b")) letters += "b";
    }
    if (value("opt-r") !== "") letters += `r${value("opt-r")}`;
    if (checked("opt-m")) letters += "m";
    if (value("opt-case") !== "") letters += value("opt-case");
    if (Number(value("opt-d")) > 0) letters += `d${value("opt-d")}`;
    if (checked("opt-c")) letters += "c";
    if (checked("opt-a")) letters += "a";
    if (checked("opt-v")) letters += "v";
    // Options stand in words of their own, as they would be typed.
    for (const match of letters.matchAll(/[a-z]\d*/g)) words.push("-" + match[0]);
    if (checked("opt-k")) words.push("-k-");
    if (checked("opt-n")) {
        const parts = [value("opt-n-width"), value("opt-n-step"), value("opt-n-start")];
        const separator = $("opt-n-separator").value;
        const plain = parts.join(",") === "5,1,0" && separator === " : ";
        words.push(plain ? "-n" : `-n${parts.join(",")},${separatorWord(separator)}`);
    }
    const output = value("opt-o");
    if (output === "in-place") words.push("-o");
    if (output === "path" && value("opt-o-path") !== "") words.push(`-o${value("opt-o-path")}`);
    return words;
}

function program() {
    return document.querySelector('input[name="program"]:checked').value;
}

function buildCommandLine() {
    const words = program() === "wadro" ? wadroOptions() : checked("opt-sum") ? ["-s"] : [];
    $("command-line").value = [...words, ...usedNames()].join(" ");
    showProgram();
    checkCommandLine();
}

function showProgram() {
    const name = program();
    $("program-name").textContent = name;
    $("wadro-options").hidden = name !== "wadro";
    $("kadrix-options").hidden = name !== "kadrix";
    $("stdin-text").hidden = $("stdin").value !== "text";
    $("stdin-file").hidden = $("stdin").value !== "file";
}

// The tail's length, as DOS counts it, beside the command line.
function checkCommandLine() {
    const line = $("command-line").value;
    const missing = codePage.unspellable(line);
    const note = $("command-note");
    note.classList.remove("warning");
    if (missing.length) {
        note.textContent = `Code page 932 has no ${missing.join(" ")}: the line cannot be given to the program.`;
        note.classList.add("warning");
        return;
    }
    const bytes = commandTail(line, codePage).length;
    note.textContent = `${bytes} of 127 bytes`;
    if (bytes > 127) {
        note.textContent += ": the program will cut the line and end with code 1";
        note.classList.add("warning");
    }
}

// ---- a run

function standardInput() {
    const from = $("stdin").value;
    if (from === "text") return { stdin: codePage.encode($("stdin-text").value) };
    if (from === "file" && $("stdin-file").value !== "") return { stdinPath: $("stdin-file").value };
    return {};
}

async function run(commandLine = $("command-line").value) {
    const name = program();
    if (programs[name] === undefined) return; // still loading
    let input;
    try {
        input = standardInput();
        codePage.encode(commandLine);
    } catch (e) {
        if (!(e instanceof UnspellableError)) throw e;
        $("status").textContent = `Not run: code page 932 has no ${e.characters.join(" ")}.`;
        return;
    }
    const before = new Map(disk.files().map((f) => [f.path, f]));
    $("run").disabled = true;
    const started = performance.now();
    let result;
    try {
        result = await runProgram(programs[name], disk, { commandLine, ...input });
    } catch (e) {
        $("status").textContent = `${name} stopped with an internal error: ${e.message}`;
        throw e;
    } finally {
        $("run").disabled = false;
    }
    const milliseconds = performance.now() - started;

    const status = $("status");
    status.textContent = `${name}${commandLine ? " " + commandLine : ""}: exit code ${result.exitCode}, `;
    const time = document.createElement("span");
    time.id = "run-time";
    time.dataset.milliseconds = milliseconds.toFixed(1);
    time.textContent = `${milliseconds.toFixed(0)} ms`;
    status.append(time, `, ${formatSize(result.stdout.length)} of output.`);
    status.classList.toggle("warning", result.exitCode !== 0);

    showBytes($("stdout"), $("stdout-note"), result.stdout);
    showBytes($("stderr"), $("stderr-note"), result.stderr);
    $("stdout-download").replaceChildren(
        button("Download standard output", () => download(`${name}-output.txt`, result.stdout), {
            download: `${name}-output.txt`,
        }),
    );
    $("stdout-download").hidden = result.stdout.length === 0;
    showWritten(before);
    await filesChanged({ keepCommandLine: true });
}

// The files the run made or changed, each with its download.
function showWritten(before) {
    const list = $("written");
    list.replaceChildren();
    const after = disk.files();
    for (const file of after) {
        const earlier = before.get(file.path);
        if (earlier !== undefined && earlier.file === file.file && earlier.version === file.version) continue;
        const item = document.createElement("li");
        const kind = earlier === undefined ? "new" : "rewritten";
        const bytes = file.bytes; // as this run left it
        item.append(`${file.path} (${kind}, ${formatSize(bytes.length)}) `);
        item.append(button("Download", () => download(lastComponent(file.path), bytes), {
            download: lastComponent(file.path),
        }));
        list.append(item);
    }
    for (const path of before.keys()) {
        if (!after.some((file) => file.path === path)) {
            const item = document.createElement("li");
            item.textContent = `${path} (removed)`;
            list.append(item);
        }
    }
    $("written-section").hidden = list.childElementCount === 0;
}

// ---- wiring

function wire() {
    $("chooser").addEventListener("change", async (event) => {
        await addFiles(event.target.files);
        event.target.value = "";
    });
    const drop = $("drop");
    document.addEventListener("dragover", (event) => {
        event.preventDefault();
        drop.classList.add("over");
    });
    document.addEventListener("dragleave", () => drop.classList.remove("over"));
    document.addEventListener("drop", async (event) => {
        event.preventDefault();
        drop.classList.remove("over");
        await addFiles(event.dataTransfer.files);
    });
    for (const control of document.querySelectorAll('#options input, #options select, input[name="program"]')) {
        control.addEventListener("input", buildCommandLine);
    }
    $("command-line").addEventListener("input", checkCommandLine);
    $("command-line").addEventListener("keydown", (event) => {
        if (event.key === "Enter") run();
    });
    $("run").addEventListener("click", () => run());
    $("help").addEventListener("click", () => run("-?"));
    $("clear").addEventListener("click", () => {
        for (const file of disk.files()) disk.remove(file.spelling);
        filesChanged();
    });
}

wire();
showFiles();
buildCommandLine();
await loaded;
$("run").disabled = false;
$("help").disabled = false;
document.body.dataset.ready = "true";
