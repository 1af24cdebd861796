#!/usr/bin/env python3
"""Puts the page together as one file: the page's markup, its ES modules as
one inline module script, the worker's source as a data block, and the
programs as base64 data blocks.

A browser loads neither module scripts nor programs from a file:// address,
so the page carries everything it runs; then it works from such an address
and from any server alike. The modules are joined in the order given, each
after the modules it imports from its own directory ("./session.mjs"),
which are taken in where they were not given; such an import is dropped,
as its names are then in scope already. A package's import ("import * as
fflate from "fflate"") becomes the package's ES module wrapped as one
object of its exports, from web/node_modules (installed as web's lock file
has it, when missing); any other import is refused.

When the page's modules hold the session (session.mjs), its worker
(worker.mjs and what it imports) is joined the same way as a classic script,
its exports made plain declarations, into a data block with the id
"worker.js", which the session starts its worker from by a Blob URL: a page
opened from a file:// address can start a worker only so.

The page's Content-Security-Policy, where the template says
@CONTENT_SECURITY_POLICY@, allows exactly this module script and the page's
one style sheet (by their SHA-256 hashes), the compiling of WebAssembly and,
with the session, workers from Blob URLs, and nothing else: no request can
be made once the page has loaded.
"""

import argparse
import base64
import hashlib
import os
import re
import subprocess
import sys

IMPORT = re.compile(r'^import\s[^;]*?\sfrom\s+"\./([^"]+)";\n', re.M | re.S)
PACKAGE_IMPORT = re.compile(r'^import\s+\*\s+as\s+(\w+)\s+from\s+"([^"./][^"]*)";\n', re.M)
STYLE = re.compile(r"<style>(.*?)</style>", re.S)
EXPORT_DECLARATION = re.compile(r"^export\s+(?=(?:async\s+)?function\b|class\b|const\b|let\b|var\b)", re.M)
EXPORT_LIST = re.compile(r"^export\s*\{([^}]*)\};?[ \t]*\n?", re.M)
EXPORT_NAMED = re.compile(r"^export\s+(?:async\s+)?(?:function\*?|class|const|let|var)\s+([\w$]+)", re.M)
# Where each package's ES module is, inside its directory.
PACKAGE_MODULES = {"fflate": "esm/browser.js"}
WEB = os.path.dirname(os.path.abspath(__file__))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def package_module(name):
    if name not in PACKAGE_MODULES:
        sys.exit("no package %s for the page" % name)
    path = os.path.join(WEB, "node_modules", name, PACKAGE_MODULES[name])
    if not os.path.exists(path):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=WEB, check=True)
    return read(path)


def as_object(name, text):
    """A package's ES module as `const name = {...its exports}`."""
    exports = list(EXPORT_NAMED.findall(text))
    for match in EXPORT_LIST.finditer(text):
        for item in match.group(1).split(","):
            parts = item.split()
            if parts:
                exports.append("%s: %s" % (parts[-1], parts[0]) if len(parts) == 3 else parts[0])
    body = plain_declarations(text)
    if re.search(r"^\s*(import|export)\b", body, re.M):
        sys.exit("package %s has an import or export this page cannot hold" % name)
    return "const %s = (() => {\n%s\nreturn { %s };\n})();\n" % (name, body, ", ".join(exports))


def plain_declarations(text):
    return EXPORT_LIST.sub("", EXPORT_DECLARATION.sub("", text))


def in_order(paths):
    """The modules given and those they import from their directories, each
    after its imports."""
    order = []

    def visit(path, seen):
        path = os.path.abspath(path)
        if path in order:
            return
        if path in seen:
            sys.exit("%s imports itself through others" % path)
        for match in IMPORT.finditer(read(path)):
            visit(os.path.join(os.path.dirname(path), match.group(1)), seen | {path})
        order.append(path)

    for path in paths:
        visit(path, set())
    return order


def joined_modules(paths, classic=False):
    parts, packages = [], []
    for path in in_order(paths):
        text = IMPORT.sub("", read(path))
        for match in PACKAGE_IMPORT.finditer(text):
            if match.group(2) not in packages:
                packages.append(match.group(2))
                parts.append("// ---- %s\n%s" % (match.group(2), as_object(match.group(1), package_module(match.group(2)))))
        text = PACKAGE_IMPORT.sub("", text)
        if re.search(r"^\s*import\b", text, re.M):
            sys.exit("%s has an import this page cannot hold" % path)
        if classic:
            text = plain_declarations(text)
            if re.search(r"^\s*export\b|\bimport\.meta\b", text, re.M):
                sys.exit("%s has an export or import.meta a classic script cannot hold" % path)
        parts.append("// ---- %s\n%s" % (os.path.basename(path), text))
    module = "\n".join(parts)
    if "</script" in module.lower():
        sys.exit("a module holds </script, which would end the page's script early")
    return module, [os.path.basename(path) for path in in_order(paths)]


def source_hash(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True, help="the page's template")
    parser.add_argument("--module", action="append", default=[], help="an ES module, in order")
    parser.add_argument("--program", action="append", default=[], help="a .wasm file, named by its file name")
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()

    with open(args.page, encoding="utf-8") as f:
        page = f.read()
    styles = STYLE.findall(page)
    if len(styles) != 1:
        sys.exit("the page must have exactly one <style> element")
    module, names = joined_modules(args.module)

    blocks = []
    for path in args.program:
        with open(path, "rb") as f:
            data = f.read()
        print("%s: %d bytes" % (os.path.basename(path), len(data)))
        blocks.append('<script type="application/octet-stream" id="%s">%s</script>' % (
            os.path.basename(path), base64.b64encode(data).decode("ascii")))
    if "session.mjs" in names:
        worker, _ = joined_modules([os.path.join(WEB, "worker.mjs")], classic=True)
        print("worker.js: %d bytes" % len(worker.encode("utf-8")))
        blocks.append('<script type="text/plain" id="worker.js">%s</script>' % worker)
    blocks.append('<script type="module">%s</script>' % module)

    policy = "; ".join([
        "default-src 'none'",
        "script-src %s 'wasm-unsafe-eval'" % source_hash(module),
        "style-src %s" % source_hash(styles[0]),
    ] + (["worker-src blob:"] if "session.mjs" in names else []) + [
        "img-src data:",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    for marker in ("@CONTENT_SECURITY_POLICY@", "<!-- @SCRIPTS@ -->"):
        if page.count(marker) != 1:
            sys.exit("the page must hold %s once" % marker)
    page = page.replace("@CONTENT_SECURITY_POLICY@", policy).replace("<!-- @SCRIPTS@ -->", "\n".join(blocks))
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(page)
    print("%s: %d bytes" % (os.path.basename(args.output), len(page.encode("utf-8"))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
