// The JavaScript host of the WebAssembly programs (web/dos.mjs) on its own:
// the code page 932 spellings it inverts from the decoder, the disk, the
// primitives it gives the DOS layer (their codes, the files and listings
// they make), the DOS names that Disk.list asks of a program (against the
// Linux build on the same names), and runs that start afresh. Run with
// `node --test`; WADRO_WASM_DIR names the directory of wadro.wasm and
// kadrix.wasm, WADRO_LINUX_DIR that of the Linux programs.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { test } from "node:test";

import { UnspellableError, codePage932 } from "../../web/codepage.mjs";
import { Disk, compileProgram, internals, runProgram } from "../../web/dos.mjs";

const wasmDir = process.env.WADRO_WASM_DIR;
const linuxDir = process.env.WADRO_LINUX_DIR && resolve(process.env.WADRO_LINUX_DIR);
const program = async (name) => compileProgram(readFileSync(join(wasmDir, `${name}.wasm`)));
const hex = (bytes) => Buffer.from(bytes).toString("hex");
const bytes = (text) => new Uint8Array(Buffer.from(text, "latin1"));
const latin1 = (data) => Buffer.from(data).toString("latin1");

test("characters with two spellings take the one code page 932 gives", () => {
    const codePage = codePage932();
    const cases = [
        ["ⅰ", "fa40"], // also 0xEEEF in the NEC-selected rows
        ["纊", "fa5c"], // also 0xED40
        ["￤", "fa55"],
        ["Ⅰ", "8754"], // NEC row 13, also 0xFA4A
        ["∵", "81e6"], // also 0x879A and 0xFA5B
        ["\uffe2", "81ca"], // ￢, also 0xEEF9 and 0xFA54
        ["≒", "81e0"],
        ["表", "955c"], // a second byte 0x5C
        ["ｱ", "b1"],
        ["A~\\", "417e5c"],
        ["\u001a\u001c\u007f", "1a1c7f"], // ASCII is itself, whatever the decoder makes of it
    ];
    for (const [text, spelled] of cases) assert.equal(hex(codePage.encode(text)), spelled, text);
});

test("every spelling reads back as its character, and every character spells back", () => {
    const codePage = codePage932();
    for (const [spelling, character] of codePage.charOf) {
        assert.equal(codePage.read(codePage.spell(character)), character, hex(bytes(spelling)));
    }
    assert.equal(codePage.read("\xf0\x40"), "\ue000"); // the user-defined rows
});

test("a name code page 932 cannot spell is refused, and nothing is added", () => {
    const disk = new Disk();
    for (const name of ["😀.txt", "¥100.txt", "a\u00e9.txt"]) {
        assert.throws(() => disk.addFile(name, bytes("x")), UnspellableError, name);
    }
    assert.deepEqual(disk.files(), []);
});

// Host names (code page 932 bytes, written as latin1 strings) in one
// directory, as a user's files might be named; each file holds as many lines
// as its number, so a count shows which file a DOS name reached.
const TRICKY_NAMES = [
    "foo.txt", "FOO.TXT", "Foo.Txt", "README", "EIGHTCHR.TXT", "ninechars.txt", "name.text", "a.b.c", "foo.",
    "my file.txt", "a+b[1].txt", "\xb1\xb2.txt", "\x8a\xbf\x8e\x9a.C", "\x95\x5c.C", "\x82\x61x.txt",
    "a\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a.txt", "x.ab\x8a\xbf", "\x81!.txt", "\xff.txt", "LONGFI~1.TXT",
    "longfilename.txt", "longfileother.txt", ".hidden.txt", "~tilde.txt", "\x81\x7e.txt",
    ...Array.from({ length: 11 }, (_, i) => `longname${String(i + 1).padStart(2, "0")}.txt`),
    "foo.bak", "report_may.txt", "report_april.txt", "report_may.bak", "notes.txt", "notes.markdown",
    "Meeting minutes.txt", "\x80.txt", "x\xa0y.txt", "A\xfd.C",
    "notes.text", "notes.texture", "notes.textile", "meeting_notes.text", "meeting_notes.texture",
    "meeting_notes.txt",
];

test("DOS names, aliases and their order, in runs and in Disk.list, are the Linux build's", { skip: !linuxDir }, async () => {
    const kadrix = await program("kadrix");
    const work = mkdtempSync(join(tmpdir(), "names-"));
    try {
        const disk = new Disk();
        const hostPath = (...parts) => Buffer.from(join(work, ...parts), "latin1");
        mkdirSync(hostPath("\x95\x5c"));
        const lines = (n) => "x\n".repeat(n);
        TRICKY_NAMES.forEach((name, i) => {
            writeFileSync(hostPath(name), lines(i + 1));
            disk.addFile(bytes(name), bytes(lines(i + 1)));
        });
        writeFileSync(hostPath("\x95\x5c", "in.c"), "1\n2\n");
        disk.addFile(bytes("\x95\x5c/in.c"), bytes("1\n2\n"));

        // Arguments reach a child of Node as UTF-8; bash's $'\xNN' gives the bytes themselves.
        const onLinux = (words) => {
            const spelled = words.map((w) => "$'" + [...bytes(w)].map((b) => "\\x" + b.toString(16)).join("") + "'");
            return spawnSync("bash", ["-c", `exec "$0" ${spelled.join(" ")}`, join(linuxDir, "kadrix")], { cwd: work });
        };
        // Wildcards and DOS names, then host names of files as a shell gives
        // them, which the tail turns into DOS paths, and words it leaves alone.
        for (const words of [
            ["*.*"], ["*"], ["longn*", "foo*"], ["NINECH~1.TXT", "\x95\x5c\\*.c"], ["-s", "*.c"],
            ["longfilename.txt", "my file.txt", "Foo.Txt", "foo.txt", "FOO.TXT", "foo.bak", "report_may.bak"],
            // (kadrix stops at the first word that finds nothing)
            ["./name.text", "\x95\x5c/in.c", ".hidden.txt"],
            ["-s", "--", "~tilde.txt", "\x80.txt", "Meeting minutes.txt", "\x95\x5c"],
            ["a.b.c/"], ["a.b.c/."],
        ]) {
            const linux = onLinux(words);
            const result = await runProgram(kadrix, disk, { words: words.map(bytes) });
            assert.equal(hex(result.stdout), hex(linux.stdout), words.join(" "));
            assert.equal(result.exitCode, linux.status, words.join(" "));
        }

        // The page's list: the files' DOS names in the order of a search, the
        // directory among them, the dot-file last with none.
        const everything = onLinux(["*"]);
        const searched = latin1(everything.stdout).split("\r\n").filter(Boolean).map((line) => line.split("\t")[1]);
        const rows = await disk.list(kadrix);
        const files = rows.filter((row) => !row.directory && row.dosName !== "");
        assert.deepEqual(files.map((row) => latin1(codePage932().encode(row.dosName))), searched);
        assert.deepEqual(rows.filter((row) => row.directory).map((row) => row.dosName), ["表"]);
        assert.deepEqual(rows.at(-1), { ...rows.at(-1), name: ".hidden.txt", dosName: "" });
        for (const row of files) {
            const name = latin1(row.spelling);
            assert.equal(row.size, lines(TRICKY_NAMES.indexOf(name) + 1).length, name);
        }
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
});

test("Disk.list names a directory as the next run sees it, and changes nothing", async () => {
    const kadrix = await program("kadrix");
    const disk = new Disk();
    for (const name of ["report_may.txt", "b.txt", ".profile", "A.TXT", "report_april.txt", "sub/deep name.c"]) {
        disk.addFile(name, bytes("1\n"));
    }
    const before = disk.files();
    const listed = async (path) => (await disk.list(kadrix, path)).map((row) => [row.name, row.dosName]);
    assert.deepEqual(await listed(), [
        ["A.TXT", "A.TXT"], ["b.txt", "B.TXT"], ["report_april.txt", "REPORT~1.TXT"], ["report_may.txt", "REPORT~2.TXT"],
        ["sub", "SUB"], [".profile", ""],
    ]);
    assert.deepEqual(await listed("sub"), [["deep name.c", "DEEPNA~1.C"]]);
    assert.deepEqual(await listed("nowhere"), []);
    assert.deepEqual(disk.files(), before);
    const run = await runProgram(kadrix, disk, { commandLine: "REPORT~2.TXT SUB\\DEEPNA~1.C" });
    assert.equal(latin1(run.stdout), "    1\tREPORT~2.TXT\r\n    1\tSUB\\DEEPNA~1.C\r\n");
});

// The primitives of one instance called directly, on a memory of their own,
// as the layer calls them.
function scratchHost(disk, options = {}) {
    const { Host } = internals;
    const host = new Host(disk, { command: new Uint8Array(0), ...options });
    host.memory = new WebAssembly.Memory({ initial: 1 });
    const dos = host.imports().dos;
    const stat = 1024;
    const buffer = 4096;
    let free = 2048;
    const place = (text) => {
        const address = free;
        new Uint8Array(host.memory.buffer).set([...bytes(text), 0], address);
        free += text.length + 1;
        return address;
    };
    const view = () => new DataView(host.memory.buffer);
    const memory = () => new Uint8Array(host.memory.buffer);
    return {
        host,
        status: (path) => (dos.status_of(place(path), stat) ? [0, 4, 8].map((at) => view().getUint32(stat + at, true)) : null),
        fileStatus: (file) => (dos.status_of_file(file, stat) ? [0, 4, 8].map((at) => view().getUint32(stat + at, true)) : null),
        open: (path) => dos.open_existing(place(path)),
        create: (path) => dos.create_file(place(path)),
        createNew: (path) => dos.create_new_file(place(path)),
        remove: (path) => dos.remove(place(path)),
        rename: (from, to) => dos.rename_new(place(from), place(to)),
        list: (path, directory = 0) => dos.list_directory(directory, place(path)),
        // The names the listing hands over, each with its kind, one too long
        // for a capacity of `capacity` bytes by its length alone.
        listed: (capacity = 64) => {
            const names = [];
            for (let n; (n = dos.next_listed(stat, buffer, capacity)) >= 0;) {
                const name = latin1(memory().subarray(buffer, buffer + Math.min(n, capacity)));
                names.push([n > capacity ? `(${n} bytes)` : name, view().getUint32(stat, true)]);
            }
            return names;
        },
        unchanged: (directory = 0) => dos.unchanged_since_listed(directory),
        close: (file) => dos.close_file(file),
        read: (file, capacity = 100) => {
            const n = dos.read_file(file, buffer, capacity);
            return n < 0 ? n : latin1(memory().subarray(buffer, buffer + n));
        },
        write: (file, text) => {
            memory().set(bytes(text), buffer);
            return dos.write_file(file, buffer, text.length);
        },
    };
}

// The files of a disk, with what they hold.
const contents = (disk) => Object.fromEntries(disk.files().map((f) => [f.path, latin1(f.bytes)]));

test("the primitives fail with the codes the layer expects of a host", () => {
    const disk = new Disk();
    disk.addFile("a.c", bytes("a"));
    disk.addFile("b.c", bytes("b"));
    disk.addDirectory("dir/sub");
    const dos = scratchHost(disk);
    const cases = [
        ["open of a missing file", () => dos.open("nosuch.c"), -2],
        ["open of a directory", () => dos.open("dir"), -5],
        ["open of the root", () => dos.open(""), -5],
        ["open in a missing directory", () => dos.open("nodir/a.c"), -3],
        ["open with a file on the way", () => dos.open("a.c/x"), -3],
        ["create in a missing directory", () => dos.create("nodir/new.c"), -3],
        ["create over a directory", () => dos.create("dir"), -5],
        ["create of a directory path", () => dos.create("dir/"), -5],
        ["create of ..", () => dos.create("dir/.."), -5],
        ["exclusive create of an existing file", () => dos.createNew("a.c"), -0x50],
        ["exclusive create over a directory", () => dos.createNew("dir/sub"), -5],
        ["remove of a missing file", () => dos.remove("nosuch.c"), -2],
        ["remove of a directory", () => dos.remove("dir"), -5],
        ["remove with a file on the way", () => dos.remove("a.c/x"), -3],
        ["rename of a missing file", () => dos.rename("nosuch.c", "new.c"), -2],
        ["rename onto an existing file", () => dos.rename("a.c", "b.c"), -5],
        ["rename into a missing directory", () => dos.rename("a.c", "nodir/a.c"), -3],
        ["rename of a directory into itself", () => dos.rename("dir", "dir/sub/x"), -5],
        ["listing of a missing directory", () => dos.list("nodir"), -2],
        ["listing in a missing directory", () => dos.list("nodir/sub/"), -3],
        ["listing of a file", () => dos.list("a.c/"), -3],
        ["close of a file never opened", () => dos.close(9), -6],
        ["write to standard input", () => dos.write(0, "x"), -6],
        ["read from standard output", () => dos.read(1), -6],
        ["status of a missing entry", () => dos.status("nosuch.c"), null],
        ["status of a file as a directory", () => dos.status("a.c/"), null],
        ["status of a file never opened", () => dos.fileStatus(9), null],
    ];
    for (const [what, call, code] of cases) assert.deepEqual(call(), code, what);
    assert.deepEqual(contents(disk), { "a.c": "a", "b.c": "b" });
});

test("the primitives make, read and move files; one file has one identity by every path", () => {
    const disk = new Disk();
    disk.addFile("dir/in.txt", bytes("abc"));
    const dos = scratchHost(disk);
    const [kind, size, id] = dos.status("dir/in.txt");
    assert.deepEqual([kind, size], [1, 3]);
    for (const path of ["dir/./in.txt", "dir/../dir/in.txt", "/dir/in.txt"]) assert.deepEqual(dos.status(path), [1, 3, id], path);
    const directory = dos.status("dir/");
    assert.deepEqual(dos.status("dir/sub/.."), null, "no such directory on the way");
    assert.deepEqual(dos.status("dir/."), directory);
    assert.equal(dos.status("")[0], 2);

    const input = dos.open("dir/in.txt");
    assert.deepEqual(dos.fileStatus(input), [1, 3, id]);
    const output = dos.createNew("dir/out.tmp");
    assert.equal(dos.write(output, "xyz!"), 4);
    assert.equal(dos.rename("dir/out.tmp", "out.txt"), 0);
    assert.equal(dos.remove("dir/in.txt"), 0);
    assert.equal(dos.read(input, 2), "ab", "an open file keeps its bytes once removed");
    assert.equal(dos.read(input), "c");
    assert.equal(dos.read(input), "");
    assert.equal(dos.close(input), 0);
    assert.equal(dos.close(input), -6);
    const again = dos.create("out.txt");
    assert.equal(dos.write(again, "1"), 1);
    assert.equal(dos.rename("dir", "moved"), 0);
    assert.equal(dos.createNew("moved/../new.txt") > 2, true);
    assert.deepEqual(contents(disk), { "new.txt": "", "out.txt": "1" });
    assert.deepEqual(disk.directories().map((d) => d.path), ["moved"]);
    assert.equal(dos.write(1, "to standard output"), 18);
    assert.equal(latin1(dos.host.stdout.contents()), "to standard output");
});

// A file's bytes lie in pieces of 4 MiB on the host (dos.mjs): writes and
// reads of every size, in steps that fall on every side of the pieces' ends,
// and a file put on the disk whole, read in loads, whole and in its chunks.
test("files of several pieces keep their bytes through writes and reads of every size", () => {
    const { Host } = internals;
    const total = 9 * (1 << 20) + 123;
    const expected = new Uint8Array(total).map((_, i) => (i * 7 + (i >> 13)) & 0xff);
    const disk = new Disk();
    disk.addFile("given.bin", expected);
    const host = new Host(disk, { command: new Uint8Array(0) });
    host.memory = new WebAssembly.Memory({ initial: 2 });
    const dos = host.imports().dos;
    const memory = () => new Uint8Array(host.memory.buffer);
    const path = 1024;
    const buffer = 4096;
    const named = (name) => {
        memory().set([...bytes(name), 0], path);
        return path;
    };
    const steps = [1, 4095, 4096, 4097, 20480, 65535 - buffer, 3, 65536 - buffer];
    const readBack = (file) => {
        const parts = [];
        for (let i = 0, n; (n = dos.read_file(file, buffer, steps[i % steps.length])) > 0; i++) {
            parts.push(memory().slice(buffer, buffer + n));
        }
        return Buffer.concat(parts);
    };
    const output = dos.create_file(named("written.bin"));
    for (let at = 0, i = 0; at < total; i++) {
        const n = Math.min(steps[i % steps.length], total - at);
        memory().set(expected.subarray(at, at + n), buffer);
        assert.equal(dos.write_file(output, buffer, n), n);
        at += n;
    }
    assert.equal(dos.close_file(output), 0);
    for (const name of ["written.bin", "given.bin"]) {
        const input = dos.open_existing(named(name));
        assert.ok(readBack(input).equals(expected), `${name} read in loads`);
        assert.ok(Buffer.from(disk.read(name)).equals(expected), `${name} whole`);
        const { file } = disk.files().find((f) => f.path === name);
        assert.ok(Buffer.concat(file.chunks()).equals(expected), `${name} in its chunks, the last cut at the end`);
    }
    const again = dos.create_file(named("given.bin"));
    memory().set(bytes("short"), buffer);
    assert.equal(dos.write_file(again, buffer, 5), 5);
    assert.equal(latin1(disk.read("given.bin")), "short", "a file made anew holds only what was written since");
});

test("a listing hands over every entry with its kind, and tells changes made from outside", () => {
    const disk = new Disk();
    for (const name of ["b.txt", ".hidden", "sub/x", "a.txt", "c".repeat(100)]) disk.addFile(name, bytes(""));
    const dos = scratchHost(disk);
    assert.equal(dos.unchanged(4), 0, "a directory never listed");
    assert.equal(dos.list("", 4), 0);
    assert.deepEqual(dos.listed(), [["b.txt", 1], [".hidden", 1], ["sub", 2], ["a.txt", 1], ["(100 bytes)", 1]]);
    assert.equal(dos.unchanged(4), 1);
    assert.equal(dos.close(dos.createNew("made by the run")), 0);
    assert.equal(dos.unchanged(4), 1, "the run tells the layer of its own changes itself");
    disk.addFile("sub/y", bytes(""));
    assert.equal(dos.unchanged(4), 1, "another directory changed");
    disk.remove("b.txt");
    assert.equal(dos.unchanged(4), 0);
    assert.equal(dos.list("", 4), 0);
    assert.equal(dos.listed().length, 5);
    assert.equal(dos.unchanged(4), 1);
    dos.host.imports().dos.forget_directories();
    assert.equal(dos.unchanged(4), 0);
});

test("every run starts afresh: a second rewrite in place replaces the first one's backup", async () => {
    const wadro = await program("wadro");
    const disk = new Disk();
    disk.addFile("notes.txt", bytes("one\n"));
    const first = await runProgram(wadro, disk, { commandLine: "-o NOTES.TXT" });
    const second = await runProgram(wadro, disk, { commandLine: "-o -r1 NOTES.TXT" });
    assert.deepEqual([first.exitCode, second.exitCode], [0, 0]);
    assert.equal(hex(second.stdout), "");
    assert.deepEqual(second.stdoutFile.chunks(), [], "an empty output has no chunks");
    assert.deepEqual(Object.entries(contents(disk)), [["notes.bak", "one\r\n"], ["notes.txt", "one\n"]]);
});

test("the command tail: a typed line behind one blank, words as a POSIX shell gives them, more than 127 bytes told", async () => {
    const kadrix = await program("kadrix");
    const disk = new Disk();
    disk.addFile("表.txt", bytes("1\n2\n"));
    disk.addFile("long name.txt", bytes("1\n"));
    const cut = "コマンド行が127バイトを超えたので切り詰めました\r\n";
    const cases = [
        [{ commandLine: "表.TXT" }, 0, "    2\t表.TXT\r\n", ""],
        [{ commandLine: "long name.txt" }, 1, "ファイル'long'が見つからない\r\n", ""],
        [{ words: ["long name.txt", "表.txt"] }, 0, "    1\tLONGNA~1.TXT\r\n    2\t表.TXT\r\n", ""],
        [{ tail: bytes(" LONGNA~1.TXT") }, 0, "    1\tLONGNA~1.TXT\r\n", ""],
        [{ commandLine: "表.TXT" + " ".repeat(130) }, 1, "    2\t表.TXT\r\n", cut],
        [{ words: Array(30).fill("表.txt") }, 1, "    2\t表.TXT\r\n".repeat(18), cut],
    ];
    for (const [given, exitCode, stdout, stderr] of cases) {
        const run = await runProgram(kadrix, disk, given);
        const what = JSON.stringify(given).slice(0, 60);
        assert.equal(run.exitCode, exitCode, what);
        assert.equal(codePage932().decode(run.stdout), stdout, what);
        assert.equal(codePage932().decode(run.stderr), stderr, what);
    }
});

// The stack comes first in a program's memory (cmake/wasm.cmake): what a run
// never wrote of it is still the pattern put there before the run.
test("runs through deep paths of long names leave most of the stack unused", async () => {
    const { Host, ProgramExit } = internals;
    const stackBytes = 65536;
    const disk = new Disk();
    let deep = "";
    for (let i = 0; i < 9; i++) deep += `${"d".repeat(240)}${i}/`;
    disk.addFile(deep + "a long file name.txt", bytes("x\ty\n"));
    const runs = [
        ["wadro", ["-o", "-t4", deep + "a long file name.txt"]],
        ["kadrix", [deep + "*.*"]],
    ];
    for (const [name, words] of runs) {
        const host = new Host(disk, { command: bytes(words.map((w) => w + "\0").join("")), words: words.length });
        const instance = await WebAssembly.instantiate(await program(name), host.imports());
        host.memory = instance.exports.memory;
        new Uint8Array(host.memory.buffer).fill(0xa5, 0, stackBytes);
        let exitCode;
        try {
            instance.exports.run();
        } catch (e) {
            if (!(e instanceof ProgramExit)) throw e;
            exitCode = e.code;
        }
        assert.equal(exitCode, 0, `${name}: ${latin1(host.stderr.contents())}`);
        const untouched = new Uint8Array(host.memory.buffer, 0, stackBytes).findIndex((b) => b !== 0xa5);
        assert.ok(untouched > stackBytes / 2, `${name} used ${stackBytes - untouched} bytes of the stack`);
    }
});
