// The WebAssembly programs with vector lanes (SIMD128) against the same
// programs without them and against the Linux build, on texts made to reach
// every class of byte the scans tell apart: Japanese text in code page 932,
// long lines, control codes and broken pairs, tabs and blanks, and a CR LF
// split at every offset near the ends of lanes, blocks, line parts and
// loads. Each text runs through wadro with several option sets and through
// kadrix; the standard output, standard error and exit code of the three
// builds must be the same. Run with `node --test`; WADRO_WASM_DIR names the
// directory of the programs with lanes, WADRO_WASM_SCALAR_DIR that of those
// without, WADRO_LINUX_DIR that of the Linux programs.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, test } from "node:test";

import { Disk, compileProgram, runProgram } from "../../web/dos.mjs";

const linuxDir = resolve(process.env.WADRO_LINUX_DIR);
const builds = {
    lanes: resolve(process.env.WADRO_WASM_DIR),
    scalar: resolve(process.env.WADRO_WASM_SCALAR_DIR ?? join(process.env.WADRO_WASM_DIR, "scalar")),
};

// The same bytes every time: a small generator of its own (mulberry32).
function generator(seed) {
    let state = seed >>> 0;
    const next = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
    };
    const below = (n) => Math.floor(next() * n);
    return { below, pick: (list) => list[below(list.length)], chance: (p) => next() < p };
}

// Pieces of text as bytes: double-byte characters of code page 932 (second
// bytes from both ranges, 0x5C and 0x7E among them), half-width katakana,
// the ideographic space and ASCII.
const kanjiLeads = [0x88, 0x89, 0x8a, 0x8b, 0x93, 0x95, 0x96, 0x9f, 0xe0, 0xe3, 0xea, 0xed, 0xfa, 0xfc];
const secondBytes = [0x40, 0x41, 0x5c, 0x7e, 0x80, 0x81, 0x9f, 0xa0, 0xdf, 0xe0, 0xfc, 0x60, 0x7d, 0x8e];
const words = ["int", "return", "file", "line", "Data", "WADRO", "main", "0x1f", "(x)", "\"a b\"", "'c'", "a-z"];

function piece(g) {
    const r = g.below(10);
    const out = [];
    if (r < 3) {
        for (let n = 1 + g.below(6); n > 0; n--) out.push(g.pick(kanjiLeads), g.pick(secondBytes));
    } else if (r < 5) {
        for (let n = 1 + g.below(8); n > 0; n--) out.push(0x82 + g.below(2), 0x40 + g.below(0xb0));
    } else if (r < 6) {
        for (let n = 1 + g.below(6); n > 0; n--) out.push(0xa1 + g.below(0x3f));
    } else if (r < 7) {
        out.push(0x81, 0x40); // the ideographic space
    } else {
        out.push(...Buffer.from(g.pick(words)));
    }
    return out;
}

const lineEnds = [[0x0a], [0x0d, 0x0a], [0x0d]];

// Lines of Japanese text, blanks and tabs between the pieces, now and then
// blanks at the end; LF, CR LF and CR line ends.
function japanese(g, size, ends = lineEnds) {
    const out = [];
    while (out.length < size) {
        for (let n = g.below(12); n > 0; n--) {
            out.push(...piece(g));
            if (g.chance(0.4)) out.push(g.chance(0.3) ? 0x09 : 0x20);
        }
        if (g.chance(0.1)) out.push(...[0x20, 0x09, 0x20].slice(0, 1 + g.below(3)));
        out.push(...g.pick(ends));
    }
    return out;
}

// Lines longer than a line part (1537 bytes) and than a load (20480), of
// prose and of ASCII, some without any line end at the end of the input.
function longLines(g) {
    const out = [];
    for (const length of [1536, 1537, 1538, 2047, 2048, 4000, 20479, 20480, 20481, 45000, 70000]) {
        const start = out.length;
        while (out.length - start < length) out.push(...(g.chance(0.5) ? piece(g) : [0x20 + g.below(0x5f)]));
        out.length = start + length;
        out.push(...g.pick(lineEnds));
    }
    out.push(...japanese(g, 3000).slice(0, 2999)); // the last line has no line end
    return out;
}

// Every byte value, control codes among text, lead bytes before line ends,
// controls and blanks, broken pairs, NUL bytes and 0x1A in the middle and
// at the end.
function controls(g) {
    const out = [];
    for (let b = 0; b < 256; b++) out.push(b, 0x41);
    out.push(0x0a);
    const awkward = [0x00, 0x01, 0x07, 0x08, 0x09, 0x0b, 0x0c, 0x1a, 0x1b, 0x1f, 0x7f, 0x80, 0xa0, 0xfd, 0xff];
    while (out.length < 120_000) {
        const r = g.below(8);
        if (r === 0) out.push(g.pick(kanjiLeads), g.pick([0x0a, 0x0d, 0x00, 0x09, 0x20, 0x1a, 0x7f, 0x3f]));
        else if (r === 1) out.push(g.pick(awkward));
        else if (r === 2) out.push(g.pick(kanjiLeads), ...g.pick(lineEnds));
        else out.push(...piece(g));
        if (g.chance(0.05)) out.push(...g.pick(lineEnds));
    }
    out.push(0x81, 0x1a);
    return out;
}

// Tabs at every column, runs of blanks of every length (what -s compresses)
// and quotes around some of them (what -b keeps).
function tabs(g) {
    const out = [];
    while (out.length < 150_000) {
        for (let n = g.below(16); n > 0; n--) {
            const r = g.below(6);
            if (r === 0) out.push(...Array(1 + g.below(20)).fill(0x20));
            else if (r === 1) out.push(...Array(1 + g.below(3)).fill(0x09));
            else if (r === 2) out.push(0x22, 0x20, 0x20, 0x09, 0x22);
            else if (r === 3) out.push(0x27, 0x20, 0x20, 0x20, 0x27, 0x20, 0x20);
            else out.push(...piece(g));
        }
        out.push(...g.pick(lineEnds));
    }
    return out;
}

// One file for each offset of a CR LF, its CR right before it: the bytes
// around are Japanese text with LF line ends, so that the pair also falls
// right behind lead bytes, inside pairs and right behind other line ends.
// The offsets cover every place in the first blocks and lanes, and those
// around the end of a line part, of the room carried in front of a load, and
// of the first and second loads.
function crlfAtEveryOffset(g) {
    const ranges = [[1, 160], [1480, 1600], [2000, 2100], [20350, 20610], [40900, 41000]];
    const filler = japanese(g, 41_300, [[0x0a]]);
    const files = {};
    for (const [from, to] of ranges) {
        for (let offset = from; offset <= to; offset++) {
            const text = filler.slice(0, offset + 1 + g.below(300));
            text[offset - 1] = 0x0d;
            text[offset] = 0x0a;
            files[`O${String(offset).padStart(5, "0")}.TXT`] = Buffer.from(text);
        }
    }
    return files;
}

const g = generator(932);
const corpora = [
    ["Japanese text", { "JA.TXT": Buffer.from(japanese(g, 400_000)) }],
    ["long lines", { "LONG.TXT": Buffer.from(longLines(g)) }],
    ["control codes, broken pairs, NUL and 0x1A", { "CTRL.TXT": Buffer.from(controls(g)) }],
    ["tabs and blanks", { "TABS.TXT": Buffer.from(tabs(g)) }],
    ["a CR LF at every offset", crlfAtEveryOffset(g)],
];

// The option sets: plain conversion, numbering and tabs, each line end, the
// line check, trimming, case, deletion, control codes with double-byte
// characters and without, compression kept out of quotes.
const wadroOptions = [
    [], ["-n", "-t4"], ["-r1"], ["-r2", "-a"], ["-r3"], ["-r3", "-m"], ["-m", "-u"], ["-l", "-d3"],
    ["-c"], ["-c", "-m", "-k-"], ["-s4", "-b"], ["-t8", "-s8", "-z3"], ["-n5,2,0,:", "-u", "-t2"],
];

const work = mkdtempSync(join(tmpdir(), "lanes-test-"));
after(() => rmSync(work, { recursive: true, force: true }));

const programs = {};
for (const [build, dir] of Object.entries(builds)) {
    for (const name of ["wadro", "kadrix"]) {
        programs[`${build}/${name}`] = await compileProgram(readFileSync(join(dir, `${name}.wasm`)));
    }
}

function linux(name, args, dir) {
    const run = spawnSync(join(linuxDir, name), [...args, "*.TXT"], { cwd: dir, maxBuffer: 1 << 30 });
    return { exitCode: run.status, stdout: run.stdout, stderr: run.stderr };
}

async function wasm(build, name, args, files) {
    const disk = new Disk();
    for (const [file, bytes] of Object.entries(files)) disk.addFile(file, bytes);
    return runProgram(programs[`${build}/${name}`], disk, { words: [...args, "*.TXT"] });
}

// Where two outputs first differ, shown with the bytes around it.
function firstDifference(a, b) {
    let at = 0;
    while (at < a.length && at < b.length && a[at] === b[at]) at++;
    if (at === a.length && at === b.length) return null;
    const around = (bytes) => Buffer.from(bytes.subarray(Math.max(0, at - 16), at + 16)).toString("hex");
    return `byte ${at} of ${a.length} and ${b.length}: ${around(a)} against ${around(b)}`;
}

function sameRun(got, want, what) {
    assert.equal(got.exitCode, want.exitCode, `${what}: exit code`);
    for (const stream of ["stdout", "stderr"]) {
        assert.equal(firstDifference(got[stream], want[stream]), null, `${what}: ${stream}`);
    }
}

for (const [corpus, files] of corpora) {
    test(`${corpus}: the lanes give what the programs without them and the Linux build give`, async () => {
        const dir = mkdtempSync(join(work, "corpus-"));
        for (const [file, bytes] of Object.entries(files)) writeFileSync(join(dir, file), bytes);
        const runs = [...wadroOptions.map((args) => ["wadro", args]), ["kadrix", ["-s"]]];
        for (const [name, args] of runs) {
            const want = linux(name, args, dir);
            assert.ok(want.stdout.length > 0, `${name} ${args.join(" ")}: the Linux build wrote something`);
            for (const build of Object.keys(builds)) {
                sameRun(await wasm(build, name, args, files), want, `${build} ${name} ${args.join(" ")}`);
            }
        }
    });
}
