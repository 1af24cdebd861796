// What the tests and benches that drive the system's Chromium share: the
// browser to launch, and the harness page that runs the page's session (its
// real worker) without the page's own interface.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, "..", "..", "web");

// The browser given, or the first of the system's Chromium on the PATH.
export function findChromium(given) {
    if (given) return given;
    for (const name of ["chromium", "chromium-browser"]) {
        const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim();
        if (found) return found;
    }
    throw new Error("no chromium on the PATH");
}

// The harness page (runtime_page.html with runtime_harness.mjs) assembled as
// the page is, with the programs of `wasmDir`, at `page`.
export function assembleHarness(page, wasmDir, python = "python3") {
    const made = spawnSync(python, [
        join(web, "assemble.py"), "--page", join(here, "runtime_page.html"),
        "--module", join(web, "dos.mjs"), "--module", join(web, "session.mjs"),
        "--module", join(here, "runtime_harness.mjs"),
        "--program", join(wasmDir, "wadro.wasm"), "--program", join(wasmDir, "kadrix.wasm"), "-o", page,
    ], { encoding: "utf8" });
    assert.equal(made.status, 0, made.stderr);
    return page;
}
