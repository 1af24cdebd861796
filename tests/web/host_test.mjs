// The JavaScript host of the DOS services (web/dos.mjs) on its own: the code
// page 932 spellings it inverts from the decoder, the DOS names it gives and
// the command tail it builds from host names (against the Linux build on the
// same names), the codes its services fail with, the DOS view it keeps of a
// directory for a run, and runs that start afresh. Run with `node --test`; WADRO_WASM_DIR
// names the directory of wadro.wasm and kadrix.wasm, WADRO_LINUX_DIR that of
// the Linux programs.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { test } from "node:test";

import { Disk, UnspellableError, codePage932, compileProgram, internals, runProgram } from "../../web/dos.mjs";

const wasmDir = process.env.WADRO_WASM_DIR;
const linuxDir = process.env.WADRO_LINUX_DIR && resolve(process.env.WADRO_LINUX_DIR);
const program = async (name) => compileProgram(readFileSync(join(wasmDir, `${name}.wasm`)));
const hex = (bytes) => Buffer.from(bytes).toString("hex");
const bytes = (text) => new Uint8Array(Buffer.from(text, "latin1"));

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

test("DOS names, aliases and their order are the Linux build's", { skip: !linuxDir }, async () => {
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
            // Arguments reach a child of Node as UTF-8; bash's $'\xNN' gives the bytes themselves.
            const spelled = words.map((w) => "$'" + [...bytes(w)].map((b) => "\\x" + b.toString(16)).join("") + "'");
            const linux = spawnSync("bash", ["-c", `exec "$0" ${spelled.join(" ")}`, join(linuxDir, "kadrix")], {
                cwd: work,
            });
            const result = await runProgram(kadrix, disk, { words: words.map(bytes) });
            assert.equal(hex(result.stdout), hex(linux.stdout), words.join(" "));
            assert.equal(result.exitCode, linux.status, words.join(" "));
        }
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
});

// The services called directly, on a scratch memory, as a program calls them.
function scratchMachine(disk) {
    const { Machine, DiskFile } = internals;
    const machine = new Machine(disk, { tail: new Uint8Array(0), stdin: new DiskFile(), stdinOnDisk: false });
    machine.memory = new WebAssembly.Memory({ initial: 1 });
    const services = machine.imports().dos;
    const record = 1024;
    let free = 2048;
    const place = (text) => {
        const address = free;
        new Uint8Array(machine.memory.buffer).set([...bytes(text), 0], address);
        free += text.length + 1;
        return address;
    };
    return {
        open: (path) => services.open_file(place(path), 0),
        create: (path) => services.create_file(place(path), 0),
        createNew: (path) => services.create_new_file(place(path)),
        remove: (path) => services.delete_file(place(path)),
        rename: (from, to) => services.rename_file(place(from), place(to)),
        findFirst: (pattern, mask = 1) => services.find_first(record, place(pattern), mask),
        findNext: () => services.find_next(record),
        found: () => machine.text(record + 30),
        close: (handle) => services.close_file(handle),
        read: (handle) => services.read_file(handle, 4096, 100),
        write: (handle) => services.write_file(handle, 4096, 1),
        listings: () => machine.listingsMade(),
    };
}

// The files of a disk, with what they hold.
const contents = (disk) => Object.fromEntries(disk.files().map((f) => [f.path, Buffer.from(f.bytes).toString("latin1")]));

test("the services fail with the codes DOS gives", () => {
    const disk = new Disk();
    disk.addFile("a.c", bytes("a"));
    disk.addDirectory("empty");
    disk.addDirectory("dirsonly/sub");
    disk.addFile("dirsonly/.x", bytes(""));
    const dos = scratchMachine(disk);
    const cases = [
        ["search with a drive", () => dos.findFirst("C:*.*"), 3],
        ["open with a drive", () => dos.open("a:A.C"), 3],
        ["rename to a drive", () => dos.rename("A.C", "C:B.C"), 3],
        ["search of a missing directory", () => dos.findFirst("NODIR\\*.*"), 3],
        ["open in a missing directory", () => dos.open("NODIR\\A.C"), 3],
        ["create in a missing directory", () => dos.create("NODIR/NEW.C"), 3],
        ["a file as a directory", () => dos.open("A.C\\X"), 3],
        ["search in a file", () => dos.findFirst("A.C\\*.*"), 3],
        ["open of a missing file", () => dos.open("NOSUCH.C"), 2],
        ["open of a path ending in a separator", () => dos.open("EMPTY\\"), 2],
        ["open of a directory", () => dos.open("EMPTY"), 5],
        ["create over a directory", () => dos.create("EMPTY"), 5],
        ["delete of a directory", () => dos.remove("EMPTY"), 5],
        ["delete of a missing file", () => dos.remove("NOSUCH.C"), 2],
        ["rename of a missing file", () => dos.rename("NOSUCH.C", "B.C"), 2],
        ["rename onto an existing file", () => dos.rename("A.C", "a.c"), 5],
        ["rename of a directory into itself", () => dos.rename("DIRSONLY", "DIRSONLY\\SUB\\X"), 5],
        ["exclusive create of an existing file", () => dos.createNew("A.C"), 0x50],
        ["search of an empty directory", () => dos.findFirst("EMPTY\\*.*"), 0x12],
        ["search finding only a directory and a dot-file", () => dos.findFirst("DIRSONLY\\*.*"), 0x12],
        ["search matching nothing", () => dos.findFirst("*.XYZ"), 0x12],
        ["find_next without a search", () => dos.findNext(), 0x12],
        ["close of a handle never opened", () => dos.close(9), 6],
        ["write to standard input", () => dos.write(0), 6],
        ["read from standard output", () => dos.read(1), 6],
    ];
    for (const [what, call, code] of cases) assert.equal(call(), -code, what);
    assert.deepEqual(disk.files().map((f) => f.path), ["a.c", "dirsonly/.x"]);
});

test("the search lists files in DOS-name order, directories only when asked", () => {
    const disk = new Disk();
    for (const name of ["b.c", "A.C", "ab", "_x", "漢.c", "B"]) disk.addFile(name, bytes(""));
    disk.addDirectory("sub.c");
    const dos = scratchMachine(disk);
    const listing = (pattern, mask) => {
        const names = [];
        for (let r = dos.findFirst(pattern, mask); r === 0; r = dos.findNext()) names.push(dos.found());
        return names.map((name) => codePage932().read(name));
    };
    assert.deepEqual(listing("*.*", 1), ["A.C", "AB", "B", "B.C", "_X", "漢.C"]);
    assert.deepEqual(listing("*.*", 0x11), ["A.C", "AB", "B", "B.C", "SUB.C", "_X", "漢.C"]);
    assert.deepEqual(listing("?.*", 1), ["A.C", "B", "B.C"]); // "?" matches the padding of a shorter name too
    assert.deepEqual(listing("*.x", 1), []);
});

// The steps of an in-place rewrite of a long name whose alias stem another
// name shares, and a file put under the input's DOS name from outside the
// run meanwhile (as the page or a test may do between two services).
test("a DOS name stays with its file for the whole run, and the run's own changes list nothing again", () => {
    const disk = new Disk();
    disk.addFile("report_april.txt", bytes("one"));
    disk.addFile("report_may.txt", bytes("two"));
    const dos = scratchMachine(disk);
    const opened = dos.open("REPORT~1.TXT");
    assert.ok(opened >= 5);
    assert.equal(dos.close(dos.createNew("REPORT~1.tmp")), 0);
    assert.equal(dos.rename("REPORT~1.TXT", "REPORT~1.bak"), 0);
    assert.equal(dos.listings(), 1, "the first lookup lists the directory, and nothing after it");

    disk.addFile("REPORT~1.TXT", bytes("from outside"));
    assert.equal(dos.open("REPORT~1.TXT"), -2, "the input's DOS name reaches no other file");
    assert.equal(dos.listings(), 2, "a miss after a change from outside lists once more");
    assert.equal(dos.rename("REPORT~3.TXT", "OUTSIDE.TXT"), 0, "the newcomer has an alias of its own");
    assert.equal(dos.rename("REPORT~1.tmp", "REPORT~1.TXT"), 0);
    assert.equal(dos.open("NOSUCH.TXT"), -2);
    assert.equal(dos.listings(), 2, "a miss with nothing changed from outside lists nothing");
    assert.deepEqual(contents(disk), {
        "OUTSIDE.TXT": "from outside", "report_april.bak": "one", "report_april.txt": "", "report_may.txt": "two",
    });
});

test("a search merges what changed from outside: known files keep their DOS names", () => {
    const disk = new Disk();
    for (const name of ["FOO.TXT", "keep.txt", "long_name_1.txt"]) disk.addFile(name, bytes(""));
    const dos = scratchMachine(disk);
    const listing = () => {
        const names = [];
        for (let r = dos.findFirst("*.*"); r === 0; r = dos.findNext()) names.push(dos.found());
        return names;
    };
    assert.deepEqual(listing(), ["FOO.TXT", "KEEP.TXT", "LONG_N~1.TXT"]);
    disk.remove("FOO.TXT");
    disk.addFile("foo.txt", bytes(""));
    disk.addFile("long_name_0.txt", bytes(""));
    assert.deepEqual(listing(), ["FOO~1.TXT", "KEEP.TXT", "LONG_N~1.TXT", "LONG_N~2.TXT"]);
    assert.equal(dos.rename("LONG_N~1.TXT", "ONE.TXT"), 0);
    assert.deepEqual(disk.files().map((f) => f.path), ["ONE.TXT", "foo.txt", "keep.txt", "long_name_0.txt"]);
    // A new run names the same directory afresh.
    assert.deepEqual(disk.list().map((row) => row.dosName), ["FOO.TXT", "KEEP.TXT", "LONG_N~1.TXT", "ONE.TXT"]);
});

test("a handle reads what it was opened on, after a delete too", () => {
    const disk = new Disk();
    disk.addFile("a.txt", bytes("abc"));
    const dos = scratchMachine(disk);
    const handle = dos.open("A.TXT");
    assert.ok(handle >= 5);
    assert.equal(dos.remove("A.TXT"), 0);
    assert.equal(dos.read(handle), 3);
    assert.equal(dos.read(handle), 0);
    assert.equal(dos.close(handle), 0);
    assert.equal(dos.close(handle), -6);
    assert.deepEqual(disk.files(), []);
});

test("every run starts afresh: a second rewrite in place replaces the first one's backup", async () => {
    const wadro = await program("wadro");
    const disk = new Disk();
    disk.addFile("notes.txt", bytes("one\n"));
    const first = await runProgram(wadro, disk, { commandLine: "-o NOTES.TXT" });
    const second = await runProgram(wadro, disk, { commandLine: "-o -r1 NOTES.TXT" });
    assert.deepEqual([first.exitCode, second.exitCode], [0, 0]);
    assert.equal(hex(second.stdout), "");
    assert.deepEqual(
        disk.files().map((f) => [f.path, Buffer.from(f.bytes).toString("latin1")]),
        [["notes.bak", "one\r\n"], ["notes.txt", "one\n"]],
    );
});

test("the command line is spelled in code page 932 behind one blank, and cut at 127 bytes", async () => {
    const kadrix = await program("kadrix");
    const disk = new Disk();
    disk.addFile("表.txt", bytes("1\n2\n"));
    const found = await runProgram(kadrix, disk, { commandLine: "表.TXT" });
    assert.equal(found.exitCode, 0);
    assert.equal(codePage932().decode(found.stdout), "    2\t表.TXT\r\n");

    const long = await runProgram(kadrix, disk, { commandLine: "表.TXT" + " ".repeat(130) });
    assert.equal(long.exitCode, 1);
    assert.equal(codePage932().decode(long.stderr), "コマンド行が127バイトを超えたので切り詰めました\r\n");
});
