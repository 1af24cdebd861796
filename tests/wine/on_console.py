#!/usr/bin/env python3
"""wadro.exe and kadrix.exe writing to a console under Wine, on a terminal.

Wine's console starts in the code page of a non-Japanese locale (437 under
C.UTF-8), which would show the programs' code page 932 text as other
characters. While the programs run, the console shows code page 932: their
help and messages reach the terminal as the Japanese text they are. After
them the console is back in its own code page, as cmd's chcp shows.

  on_console.py --bin DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")
CODE_PAGE = re.compile(rb"Active code page: (\d+)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding wadro.exe and kadrix.exe")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin)
    if not shutil.which("script"):
        sys.exit("no script(1) to give Wine a terminal")
    prefix = tempfile.mkdtemp(prefix="wine-console-")
    env = dict(os.environ)
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                "WINEDLLOVERRIDES": "mscoree,mshtml="})
    env.pop("DISPLAY", None)
    try:
        subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, check=True)
        line = "chcp & wadro.exe -? & chcp & kadrix.exe nosuch.txt & chcp"
        command = "cd '%s' && wine cmd /c '%s'" % (bin_dir, line)
        got = subprocess.run(["timeout", "120", "script", "-qc", command, "/dev/null"], env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(prefix, ignore_errors=True)
    shown = ESCAPES.sub(b"", got)
    expected = [
        ("the help's first line", "use: wadro [-opts] ファイル名... ／ ｗａｄｒｏ v1.27".encode("utf-8")),
        ("a line of the help", "-o          指定された元のファイルを.bakにし、そのファイル名で出力".encode("utf-8")),
        ("the line counter's not-found message", "ファイル'nosuch.txt'が見つからない".encode("utf-8")),
    ]
    failed = 0
    for what, text in expected:
        if text in shown:
            print("ok    %s reads as Japanese" % what)
        else:
            failed += 1
            print("FAIL  %s: %r not in %r" % (what, text, shown[:200]))
    pages = CODE_PAGE.findall(shown)
    if len(pages) == 3 and len(set(pages)) == 1 and pages[0] != b"932":
        print("ok    the console keeps its own code page (%s) before and after" % pages[0].decode())
    else:
        failed += 1
        print("FAIL  the console's code pages before, between and after: %r" % pages)
    print("%d passed, %d failed" % (len(expected) + 1 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
