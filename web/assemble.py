#!/usr/bin/env python3
"""Puts the page together as one file: the page's markup, its ES modules as
one inline module script, and the programs as base64 data blocks.

A browser loads neither module scripts nor programs from a file:// address,
so the page carries everything it runs; then it works from such an address
and from any server alike. The modules are joined in the order given; an
import of an earlier module ("./dos.mjs") is dropped, as its names are then
in scope already, and any other import is refused.

The page's Content-Security-Policy, where the template says
@CONTENT_SECURITY_POLICY@, allows exactly this module script and the page's
one style sheet (by their SHA-256 hashes) and the compiling of WebAssembly,
and nothing else: no request can be made once the page has loaded.
"""

import argparse
import base64
import hashlib
import os
import re
import sys

IMPORT = re.compile(r'^import\s[^;]*?\sfrom\s+"\./([^"]+)";\n', re.M | re.S)
STYLE = re.compile(r"<style>(.*?)</style>", re.S)


def joined_modules(paths):
    names, parts = [], []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for match in IMPORT.finditer(text):
            if match.group(1) not in names:
                sys.exit("%s imports %s, which is not one of the modules before it" % (path, match.group(1)))
        text = IMPORT.sub("", text)
        if re.search(r"^\s*import\b", text, re.M):
            sys.exit("%s has an import this page cannot hold" % path)
        parts.append("// ---- %s\n%s" % (os.path.basename(path), text))
        names.append(os.path.basename(path))
    module = "\n".join(parts)
    if "</script" in module.lower():
        sys.exit("a module holds </script, which would end the page's script early")
    return module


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
    module = joined_modules(args.module)

    blocks = []
    for path in args.program:
        with open(path, "rb") as f:
            data = f.read()
        print("%s: %d bytes" % (os.path.basename(path), len(data)))
        blocks.append('<script type="application/octet-stream" id="%s">%s</script>' % (
            os.path.basename(path), base64.b64encode(data).decode("ascii")))
    blocks.append('<script type="module">%s</script>' % module)

    policy = "; ".join([
        "default-src 'none'",
        "script-src %s 'wasm-unsafe-eval'" % source_hash(module),
        "style-src %s" % source_hash(styles[0]),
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
