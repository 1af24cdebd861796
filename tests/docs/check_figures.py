#!/usr/bin/env python3
"""Checks the figures that the README and the manual pages quote about the
built programs against the programs themselves: the lines and bytes of the
help texts, or (with --web, on a WebAssembly build) the sizes of the page's
files, which the README gives as "about N KB" (within a fifth).

  check_figures.py --bin BUILD_DIR --source SOURCE_DIR [--web]

A quoted figure that the text no longer holds fails too, so that a figure
cannot leave the text unchecked by a change of wording.
"""

import argparse
import os
import re
import subprocess
import sys

WORDS = {"three": 3}


def printed(bin_dir, program, *args):
    env = dict(os.environ, LC_ALL="C")
    return subprocess.run([os.path.join(bin_dir, program), *args], stdout=subprocess.PIPE, env=env,
                          check=True).stdout


def help_figures(bin_dir, program):
    text = printed(bin_dir, program, "-?")
    return [text.count(b"\r\n"), len(text)]


def file_size(path):
    return os.path.getsize(path)


# (document, pattern whose groups are the figures, what they must be)
HELP_TEXTS = [
    ("man/wadro.1", r"prints these (\d+) lines \((\d+) bytes in code page 932", "wadro"),
    ("man/ja/wadro.1", r"は次の (\d+) 行を出力する \(コードページ 932 で (\d+) バイト", "wadro"),
    ("man/kadrix.1", r"prints these (\w+) lines \((\d+) bytes in code page 932", "kadrix"),
    ("man/ja/kadrix.1", r"は次の (\d+) 行を出力する \(コードページ 932 で (\d+) バイト", "kadrix"),
]
PAGE_FILES = ["wadro.wasm", "kadrix.wasm", "index.html"]


def figures_in(source_dir, document, pattern):
    with open(os.path.join(source_dir, document), encoding="utf-8") as f:
        text = f.read()
    found = re.findall(pattern, text)
    return [[int(WORDS.get(g, g)) for g in (m if isinstance(m, tuple) else (m,))] for m in found]


def check_help_texts(bin_dir, source_dir):
    problems = []
    for document, pattern, program in HELP_TEXTS:
        want = help_figures(bin_dir, program)
        found = figures_in(source_dir, document, pattern)
        if not found:
            problems.append("%s: no longer quotes the size of the help of %s" % (document, program))
        for figures in found:
            if figures != want:
                problems.append("%s: the help of %s: %s lines, %s bytes quoted, %s, %s printed" % (
                    document, program, figures[0], figures[1], want[0], want[1]))
    return problems


def check_page_files(bin_dir, source_dir):
    problems = []
    for name in PAGE_FILES:
        pattern = r"`build-web/web/%s`\s+\(about (\d+) KB\)" % re.escape(name)
        found = figures_in(source_dir, "README.md", pattern)
        size = file_size(os.path.join(bin_dir, "web", name)) / 1000
        if not found:
            problems.append("README.md: no longer quotes the size of %s (%.0f KB)" % (name, size))
        for (quoted,) in found:
            if abs(size - quoted) > quoted / 5:
                problems.append("README.md: %s is %.1f KB, not about %d KB" % (name, size, quoted))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--web", action="store_true")
    args = parser.parse_args()
    bin_dir, source_dir = os.path.abspath(args.bin), os.path.abspath(args.source)
    checks = [check_page_files] if args.web else [check_help_texts]
    failed = 0
    for check in checks:
        problems = check(bin_dir, source_dir)
        for problem in problems:
            print("FAIL " + problem)
        print("%s %s" % ("FAIL" if problems else "ok  ", check.__name__))
        failed += bool(problems)
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
