// The page: the user's files in a session (the disk and the programs in a
// Web Worker), the settings as a form that writes the command line, runs of
// wadro or kadrix with their progress and a Cancel, and what came out, shown
// and downloadable under the names of the files it came from. Nothing here
// makes a request.
import { UnspellableError, codePage932 } from "./codepage.mjs";
import { commandTail } from "./dos.mjs";
import { Session } from "./session.mjs";
import { commandLines, quoted } from "./batch.mjs";
import { applyTexts, language, setLanguage, storedLanguage, t } from "./texts.mjs";
import { SNIFF_BYTES, looksLikeUtf8, toShiftJis } from "./utf8.mjs";
import { byId, fieldErrors, kadrixOptionWords, outputMode, showFieldErrors, wadroOptionWords } from "./form.mjs";

const codePage = codePage932();
let session = null;
// The files as the programs see them, from the last listing.
let rows = [];
let listings = 0;
// Paths of the files to name on the command line: those the user added and
// has not unticked, or ticked. A file a run writes (a backup above all) is
// never ticked by itself.
const ticked = new Set();
// Paths of files that look written in UTF-8, and the notes about conversions.
const utf8Files = new Set();
const utf8Results = new Map();
// The last run, for the language switch and the zip.
let shownResult = null;
let running = null;
// Runs ended, cancelled or not: the status carries the count, for whoever
// waits for a run to end.
let runsEnded = 0;

// At most this much of an output is shown; all of it can be downloaded.
const SHOWN_BYTES = 256 << 10;

// ---- small helpers

const program = () => document.querySelector('input[name="program"]:checked').value;
const typedMode = () => byId("mode-typed").checked;

function makeButton(label, onClick, { name, data = {} } = {}) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = label;
    if (name !== undefined) b.setAttribute("aria-label", name);
    Object.assign(b.dataset, data);
    b.addEventListener("click", onClick);
    return b;
}

function downloadBlob(name, blob) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

const lastComponent = (path) => path.slice(path.lastIndexOf("/") + 1);

// A name not yet among `taken`: "会議録.txt", then "会議録 (2).txt" and up.
function freeName(name, taken) {
    if (!taken.has(name)) return name;
    const dot = name.lastIndexOf(".");
    const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
    for (let i = 2; ; i++) {
        const candidate = `${stem} (${i})${extension}`;
        if (!taken.has(candidate)) return candidate;
    }
}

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

async function showBlob(element, note, blob) {
    let bytes = new Uint8Array(await blob.slice(0, SHOWN_BYTES).arrayBuffer());
    note.textContent = "";
    if (blob.size > SHOWN_BYTES) {
        const cut = bytes.lastIndexOf(0x0a);
        if (cut > 0) bytes = bytes.subarray(0, cut + 1);
        note.textContent = t("shownPart", t("size", bytes.length), t("size", blob.size));
    }
    element.textContent = shownText(bytes);
    element.dataset.empty = String(blob.size === 0);
    if (blob.size === 0) element.textContent = t("nothing");
}

// ---- the files

// Asks what to do with a file whose name is taken: "replace", "both" or
// "cancel" (also when the dialog is closed by Escape).
function askSameName(name, newName) {
    const dialog = byId("same-name");
    byId("same-name-title").textContent = t("sameNameTitle", name);
    byId("same-name-text").textContent = t("sameNameText");
    byId("same-name-replace").textContent = t("replace");
    byId("same-name-both").textContent = t("keepBoth", newName);
    byId("same-name-cancel").textContent = t("cancelAdd");
    return new Promise((resolve) => {
        const answer = (event) => dialog.close(event.currentTarget.value);
        const buttons = dialog.querySelectorAll("button");
        for (const b of buttons) b.addEventListener("click", answer);
        dialog.addEventListener(
            "close",
            () => {
                for (const b of buttons) b.removeEventListener("click", answer);
                resolve(dialog.returnValue || "cancel");
                dialog.returnValue = "";
            },
            { once: true },
        );
        dialog.showModal();
        byId("same-name-cancel").focus();
    });
}

async function addFiles(fileList) {
    const refused = [];
    const taken = new Set(rows.map((row) => row.path));
    for (const file of [...fileList]) {
        let name = file.name;
        if (taken.has(name)) {
            const other = freeName(name, taken);
            const answer = await askSameName(name, other);
            if (answer === "cancel") continue;
            if (answer === "both") name = other;
        }
        let head;
        try {
            head = new Uint8Array(await file.slice(0, SNIFF_BYTES).arrayBuffer());
        } catch {
            refused.push(t("cannotRead", file.name));
            continue;
        }
        try {
            const { path } = await session.addFile(name, file);
            taken.add(path);
            ticked.add(path);
            utf8Results.delete(path);
            if (looksLikeUtf8(head, { whole: file.size <= SNIFF_BYTES })) utf8Files.add(path);
            else utf8Files.delete(path);
        } catch (e) {
            if (!(e instanceof UnspellableError)) throw e;
            refused.push(t("noSjisName", name, e.characters.join(" ")));
        }
    }
    byId("files-note").textContent = refused.length ? t("notAdded", refused.join(t("listSeparator"))) : "";
    await filesChanged();
}

// The files listed afresh by a program, with the names its next run sees
// them by, and shown; the command line follows in the form's mode. Only the
// newest of listings that overlap is shown.
async function filesChanged() {
    const listing = ++listings;
    const listed = (await session.list("wadro")).filter((row) => !row.directory);
    if (listing !== listings) return;
    rows = listed;
    const present = new Set(rows.map((row) => row.path));
    for (const set of [ticked, utf8Files]) for (const path of set) if (!present.has(path)) set.delete(path);
    showFiles();
    commandLineChanged();
}

function showFiles() {
    const body = byId("files").tBodies[0];
    body.replaceChildren();
    for (const row of rows) body.append(fileRow(row));
    byId("files").hidden = rows.length === 0;
    showUtf8Notes();
    const input = byId("stdin-file");
    const chosen = input.value;
    input.replaceChildren(...rows.map((row) => new Option(row.path, row.path)));
    if (rows.some((row) => row.path === chosen)) input.value = chosen;
}

function fileRow(row) {
    const tr = document.createElement("tr");
    tr.dataset.path = row.path;
    const use = document.createElement("input");
    use.type = "checkbox";
    use.checked = row.dosName !== "" && ticked.has(row.path);
    use.disabled = row.dosName === "";
    use.setAttribute("aria-label", t("use", row.path));
    if (row.dosName === "") use.title = t("hiddenTitle");
    use.addEventListener("change", () => {
        if (use.checked) ticked.add(row.path);
        else ticked.delete(row.path);
        commandLineChanged();
    });
    const cell = (text, className) => {
        const td = tr.insertCell();
        td.textContent = text;
        if (className) td.className = className;
        return td;
    };
    tr.insertCell().append(use);
    cell(row.path, "name");
    cell(row.dosName === "" ? t("hidden") : row.dosName, "dos");
    cell(t("bytes", row.size), "size");
    cell("", "actions").append(
        makeButton(t("downloadWord"), async () => downloadBlob(lastComponent(row.path), await session.read(row.path)), {
            name: t("download", row.path),
            data: { download: lastComponent(row.path) },
        }),
        makeButton(t("removeWord"), async () => {
            await session.remove(row.path);
            await filesChanged();
        }, { name: t("remove", row.path) }),
    );
    return tr;
}

// A note under the table for each file that looks written in UTF-8, with a
// button that converts it, or the result of converting it.
function showUtf8Notes() {
    const list = byId("utf8-notes");
    list.replaceChildren();
    for (const row of rows) {
        const result = utf8Results.get(row.path);
        if (!utf8Files.has(row.path) && result === undefined) continue;
        const item = document.createElement("li");
        item.dataset.path = row.path;
        if (result !== undefined) {
            item.textContent = result();
        } else {
            item.append(
                t("looksUtf8", row.path),
                makeButton(t("convertWord"), () => convertFromUtf8(row.path), { name: t("convertUtf8", row.path) }),
            );
        }
        list.append(item);
    }
}

// The file read as UTF-8 (a byte order mark dropped) and written again in
// Shift-JIS under its name, unless a character has no Shift-JIS form: then
// the file stays and the characters are named.
async function convertFromUtf8(path) {
    const blob = await session.read(path);
    const text = new TextDecoder("utf-8").decode(await blob.arrayBuffer());
    const converted = toShiftJis(text, codePage);
    if (converted.missing) {
        const shown = converted.missing.slice(0, 5).map(({ character, code, line }) => t("missingChar", character, code, line));
        if (converted.missing.length > 5) shown.push(t("moreMissing", converted.missing.length - 5));
        utf8Results.set(path, () => t("notConverted", path, shown.join(t("listSeparator"))));
    } else {
        await session.addFile(path, new Blob([converted.bytes]));
        utf8Files.delete(path);
        utf8Results.set(path, () => t("converted", path));
    }
    await filesChanged();
}

// ---- the command line

// The DOS names of the files to name on the command line, in DOS order.
function usedRows() {
    return rows.filter((row) => row.dosName !== "" && ticked.has(row.path));
}

function optionWords() {
    return program() === "wadro" ? wadroOptionWords() : kadrixOptionWords();
}

// Runs of wadro to standard output go one file at a time, so that each
// output is that file converted and downloads under the file's own name.
const onePerFile = () => program() === "wadro" && outputMode() === "";

// What the form would run: a list of requests to the session, one or more.
function formRequests() {
    const options = optionWords();
    const names = usedRows().map((row) => row.dosName);
    if (onePerFile() && names.length > 1) return names.map((name) => ({ program: program(), options, names: [name] }));
    return [{ program: program(), options, names }];
}

const byteLength = (text) => codePage.encode(text).length;

function commandLineChanged() {
    showProgram();
    const wrong = showFieldErrors(fieldErrors(codePage));
    if (!typedMode()) {
        byId("command-line").value = wrong ? "" : [...optionWords(), ...usedRows().map((row) => quoted(row.dosName))].join(" ");
    }
    byId("mode-note").textContent = typedMode() ? t("typedMode") : t("formMode");
    showBatches(wrong);
    checkCommandLine();
}

// How the form's files are split into runs, when they are.
function showBatches(wrong) {
    const note = byId("batch-note");
    note.textContent = "";
    note.classList.remove("warning");
    delete note.dataset.runs;
    if (typedMode() || wrong) return;
    const requests = formRequests();
    const files = usedRows().length;
    if (requests.length > 1) {
        note.textContent = t("perFile", files);
        note.dataset.runs = String(requests.length);
        return;
    }
    const lines = commandLines(requests[0].options, requests[0].names, byteLength);
    if (lines.length === 1) return;
    note.dataset.runs = String(lines.length);
    if (program() === "wadro" && outputMode() === "path") {
        note.textContent = t("pathTooManyFiles");
        note.classList.add("warning");
        return;
    }
    note.textContent = t("batches", files, lines.length) + (program() === "kadrix" && kadrixOptionWords().length ? t("batchesSum") : "");
}

function showProgram() {
    const name = program();
    byId("program-name").textContent = name;
    byId("wadro-options").hidden = name !== "wadro";
    byId("kadrix-options").hidden = name !== "kadrix";
    byId("opt-o-path-box").hidden = outputMode() !== "path";
    byId("stdin-text").hidden = byId("stdin").value !== "text";
    byId("stdin-file").hidden = byId("stdin").value !== "file";
}

// The tail's length, as DOS counts it, beside a command line run as one.
function checkCommandLine() {
    const line = byId("command-line").value;
    const note = byId("command-note");
    note.classList.remove("warning");
    note.textContent = "";
    const wrong = typedMode() ? 0 : document.querySelectorAll('#settings [aria-invalid="true"]').length;
    if (wrong) {
        note.textContent = t("fixFields", wrong);
        note.classList.add("warning");
        return;
    }
    const missing = codePage.unspellable(line);
    if (missing.length) {
        note.textContent = t("lineNoSjis", missing.join(" "));
        note.classList.add("warning");
        return;
    }
    if (!typedMode() && byId("batch-note").dataset.runs !== undefined) return;
    const bytes = commandTail(line, codePage).length;
    note.textContent = bytes > 127 ? t("tailTooLong", bytes) : t("tailBytes", bytes);
    note.classList.toggle("warning", bytes > 127);
}

// ---- a run

function standardInput() {
    const from = byId("stdin").value;
    if (from === "text") return { stdin: codePage.encode(byId("stdin-text").value) };
    if (from === "file" && byId("stdin-file").value !== "") return { stdinPath: byId("stdin-file").value };
    return {};
}

// The file a typed command line names alone, when it names exactly one.
function typedFile(commandLine) {
    const words = commandLine.split(/[ \t]+/).filter((word) => word !== "" && !word.startsWith("-"));
    if (words.length !== 1) return undefined;
    const word = words[0].replace(/^["']|["']$/g, "").toUpperCase();
    return rows.find((row) => row.dosName.toUpperCase() === word || row.path.toUpperCase() === word);
}

// The name a run's standard output downloads under: the file converted
// keeps the file's name (会議録.txt gives 会議録.txt); kadrix's counts are
// line counts; anything else is the program's output.
function outputName(name, run, index, runs, input) {
    if (name === "wadro" && outputMode() !== "in-place" && run.inputs.length === 1) return lastComponent(run.inputs[0]);
    if (name === "wadro" && run.inputs.length === 0 && input.stdinPath !== undefined) return lastComponent(input.stdinPath);
    const base = name === "kadrix" ? t("kadrixOutput") : `${name}-${t("standardOutput")}`;
    if (runs === 1) return base;
    const dot = base.lastIndexOf(".");
    return `${base.slice(0, dot)}-${index + 1}${base.slice(dot)}`;
}

async function run({ help = false } = {}) {
    if (session === null) return;
    if (running !== null) return setStatus(t("busy"));
    const name = program();
    let requests;
    if (help) {
        requests = [{ program: name, commandLine: "-?" }];
    } else {
        const wrong = showFieldErrors(fieldErrors(codePage));
        if (wrong) {
            setStatus(t("fixFirst", wrong), { warning: true });
            document.querySelector('[aria-invalid="true"]')?.focus();
            return;
        }
        if (!typedMode() && byId("batch-note").classList.contains("warning")) {
            setStatus(byId("batch-note").textContent, { warning: true });
            return;
        }
        const line = byId("command-line").value;
        const missing = codePage.unspellable(line);
        if (missing.length) return setStatus(t("notRun", missing.join(" ")), { warning: true });
        requests = typedMode() ? [{ program: name, commandLine: line }] : formRequests();
    }
    const input = standardInput();
    await runRequests(name, requests.map((request) => ({ ...request, ...input })), input);
}

async function runRequests(name, requests, input) {
    setStatus(t("running", name));
    showProgress(true);
    const started = performance.now();
    const runs = [];
    const written = [];
    let cancelled = false;
    try {
        for (const [index, request] of requests.entries()) {
            running = session.run(request).progress((read, total, runIndex, count) =>
                showProgressAt(read, total, requests.length > 1 ? index : runIndex, requests.length > 1 ? requests.length : count),
            );
            const result = await running.done;
            if (result.cancelled) {
                cancelled = true;
                break;
            }
            const typed = request.commandLine !== undefined ? typedFile(request.commandLine) : undefined;
            for (const r of result.runs) {
                const inputs = request.names !== undefined
                    ? r.names.map((dos) => rows.find((row) => row.dosName === dos)?.path ?? dos)
                    : typed !== undefined ? [typed.path] : [];
                runs.push({ ...r, inputs });
            }
            written.push(...result.written);
        }
    } catch (e) {
        setStatus(t("internalError", name, e.message), { warning: true });
        throw e;
    } finally {
        running = null;
        showProgress(false);
    }
    if (cancelled) {
        setStatus(t("cancelled"));
    } else {
        shownResult = { name, runs, written: collapsed(written), input, milliseconds: performance.now() - started };
        await showResult();
    }
    await filesChanged();
    byId("status").dataset.ended = String(++runsEnded);
}

// The files the runs wrote, each path once, as the last run left it.
function collapsed(written) {
    const byPath = new Map();
    for (const file of written) {
        const earlier = byPath.get(file.path);
        byPath.set(file.path, earlier?.kind === "new" && file.kind === "rewritten" ? { ...file, kind: "new" } : file);
    }
    return [...byPath.values()];
}

function setStatus(text, { warning = false } = {}) {
    const status = byId("status");
    status.textContent = text;
    status.classList.toggle("warning", warning);
}

function showProgress(on) {
    byId("progress-box").hidden = !on;
    byId("run").disabled = on;
    byId("help").disabled = on;
    if (on) showProgressAt(0, 0, 0, 1);
}

function showProgressAt(read, total, runIndex, runs) {
    const bar = byId("progress");
    bar.max = Math.max(total, 1);
    bar.value = Math.min(read, bar.max);
    byId("progress-text").textContent = t("progress", t("size", read), t("size", total), runIndex + 1, runs);
}

// The outputs of the last run: the summary, a download for each output and
// each file written, what one output holds, and one zip of everything.
async function showResult() {
    const { name, runs, written, input, milliseconds } = shownResult;
    const exitCode = Math.max(...runs.map((r) => r.exitCode));
    const outputBytes = runs.reduce((sum, r) => sum + r.stdout.size, 0);
    const status = byId("status");
    setStatus(t("result", name, runs.length, exitCode, milliseconds.toFixed(0), t("size", outputBytes)), { warning: exitCode !== 0 });
    status.dataset.exitCode = String(exitCode);
    status.dataset.runs = String(runs.length);
    status.dataset.milliseconds = milliseconds.toFixed(1);

    const taken = new Set();
    const outputs = runs.map((r, index) => ({ ...r, download: freeName(outputName(name, r, index, runs.length, input), taken) }))
        .map((output) => (taken.add(output.download), output));
    const list = byId("output-list");
    list.replaceChildren();
    const select = byId("shown-output");
    const chosen = select.value;
    select.replaceChildren();
    for (const [index, output] of outputs.entries()) {
        const item = document.createElement("li");
        item.append(`${output.download}: ${t("exitCode", output.exitCode)}, ${t("size", output.stdout.size)}`);
        if (output.stdout.size > 0) {
            item.append(makeButton(t("downloadWord"), () => downloadBlob(output.download, output.stdout), {
                name: t("download", output.download),
                data: { download: output.download },
            }));
        }
        list.append(item);
        select.append(new Option(`${output.download} (${runs.length > 1 ? t("run_n", index + 1) + ", " : ""}${name} ${output.commandLine})`, String(index)));
    }
    select.value = outputs.some((_, i) => String(i) === chosen) ? chosen : "0";
    byId("shown-output-box").hidden = outputs.length < 2;
    await showOutput(outputs);
    showWritten(written);

    const entries = [
        ...outputs.filter((o) => o.stdout.size > 0).map((o) => ({ name: o.download, blob: o.stdout })),
        ...written.filter((f) => f.kind !== "removed").map((f) => ({ name: f.path, blob: f.blob })),
    ];
    const zipButton = byId("download-all");
    zipButton.hidden = entries.length < 2;
    zipButton.onclick = async () => downloadBlob(`${name}.zip`, await session.zip(entries));
    byId("outputs").hidden = false;
    shownResult.outputs = outputs;
}

async function showOutput(outputs = shownResult.outputs) {
    const output = outputs[Number(byId("shown-output").value) || 0];
    await showBlob(byId("stdout"), byId("stdout-note"), output.stdout);
    await showBlob(byId("stderr"), document.createElement("p"), output.stderr);
}

function showWritten(written) {
    const list = byId("written");
    list.replaceChildren();
    const kinds = { new: "kindNew", rewritten: "kindRewritten", removed: "kindRemoved" };
    for (const file of written) {
        const item = document.createElement("li");
        item.append(`${file.path} (${t(kinds[file.kind])}${file.kind === "removed" ? "" : ", " + t("size", file.size)})`);
        if (file.kind !== "removed") {
            const fileName = lastComponent(file.path);
            item.append(makeButton(t("downloadWord"), () => downloadBlob(fileName, file.blob), {
                name: t("download", file.path),
                data: { download: fileName },
            }));
        }
        list.append(item);
    }
    byId("written-section").hidden = written.length === 0;
}

// ---- language

async function useLanguage(chosen, remember) {
    setLanguage(chosen, { remember });
    applyTexts();
    showFiles();
    commandLineChanged();
    if (shownResult?.outputs) await showResult();
    else if (byId("status").dataset.exitCode === undefined) setStatus(t("nothingRun"));
}

// ---- wiring

function wire() {
    byId("choose").addEventListener("click", () => byId("chooser").click());
    byId("chooser").addEventListener("change", async (event) => {
        await addFiles(event.target.files);
        event.target.value = "";
    });
    const drop = byId("drop");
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
    // The form's controls write the command line, unless the user typed it.
    for (const control of document.querySelectorAll("#settings input, #settings select, #settings textarea")) {
        if (control.id === "command-line" || control.name === "mode") continue;
        control.addEventListener("input", commandLineChanged);
    }
    for (const radio of document.querySelectorAll('input[name="mode"]')) radio.addEventListener("change", commandLineChanged);
    // Typing the command line is choosing to type it: the form leaves it be
    // until "build from the settings" is chosen again.
    byId("command-line").addEventListener("input", () => {
        byId("mode-typed").checked = true;
        byId("mode-note").textContent = t("typedMode");
        showBatches(0);
        checkCommandLine();
    });
    byId("settings").addEventListener("submit", (event) => {
        event.preventDefault();
        run();
    });
    byId("help").addEventListener("click", () => run({ help: true }));
    byId("cancel").addEventListener("click", () => running?.cancel());
    byId("shown-output").addEventListener("change", () => showOutput());
    byId("clear").addEventListener("click", async () => {
        for (const row of rows) await session.remove(row.path);
        await filesChanged();
    });
    byId("language").addEventListener("click", () => useLanguage(language() === "ja" ? "en" : "ja", true));
}

function programBytes(name) {
    return Uint8Array.from(atob(byId(`${name}.wasm`).textContent.trim()), (c) => c.charCodeAt(0));
}

wire();
setLanguage(storedLanguage(), { remember: false });
applyTexts();
setStatus(t("nothingRun"));
showFiles();
commandLineChanged();
session = await Session.start({ wadro: programBytes("wadro"), kadrix: programBytes("kadrix") });
byId("run").disabled = false;
byId("help").disabled = false;
document.body.dataset.ready = "true";
