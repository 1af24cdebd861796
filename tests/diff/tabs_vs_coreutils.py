#!/usr/bin/env python3
"""wadro's tab expansion and space compression against GNU expand and unexpand.

On text where the rules of the two coincide, the outputs must be identical:

- `wadro -r1 -tN` and `expand -tN`, N = 1 to 16, on random ASCII lines with
  TABs and spaces. Left out are the bytes that mean something else to one of
  them: CR (a line end to wadro), backspace (a step back to expand), NUL (a
  faulty line to wadro, written unexpanded), 0x1A (dropped by wadro's reader
  at the end of the input) and every byte above 0x7F. Lines stay far below
  wadro's read limit of 1537 bytes and its expanded-line limit of 6151.
- `wadro -r1 -s8` and `unexpand -a -t8` on lines of words separated only by
  runs of two or more spaces: unexpand never turns a lone space into a TAB,
  wadro does when it ends at a tab stop.

Every input ends with LF. Exits non-zero on a mismatch; the last line is
"N passed, M failed".
"""

import argparse
import os
import random
import shutil
import subprocess
import sys

SEED = 0x5EED
LINES_PER_INPUT = 1500

PRINTABLE = [chr(c) for c in range(0x21, 0x7F)]
# Control codes that both tools count as one column.
CONTROLS = [chr(c) for c in list(range(0x01, 0x08)) + [0x0B, 0x0C] + list(range(0x0E, 0x1A))
            + list(range(0x1B, 0x20)) + [0x7F]]


def expand_line(rng):
    """Text, spaces and TABs in random runs, up to about 150 bytes."""
    pieces = []
    for _ in range(rng.randrange(0, 24)):
        kind = rng.random()
        if kind < 0.45:
            pieces.append("".join(rng.choice(PRINTABLE) for _ in range(rng.randrange(1, 9))))
        elif kind < 0.65:
            pieces.append(" " * rng.randrange(1, 6))
        elif kind < 0.95:
            pieces.append("\t" * rng.randrange(1, 3))
        else:
            pieces.append(rng.choice(CONTROLS))
    return "".join(pieces)


def word(rng):
    letters = [rng.choice(PRINTABLE) for _ in range(rng.randrange(1, 10))]
    if rng.random() < 0.05:
        letters.insert(rng.randrange(len(letters) + 1), rng.choice(CONTROLS))
    return "".join(letters)


def gap(rng):
    return " " * (rng.randrange(2, 6) if rng.random() < 0.8 else rng.randrange(6, 20))


def unexpand_line(rng):
    """Words separated by runs of two or more spaces; such runs may also lead or trail."""
    count = rng.randrange(0, 12)
    if count == 0:
        return gap(rng) if rng.random() < 0.3 else ""
    parts = [gap(rng)] if rng.random() < 0.3 else []
    for i in range(count):
        if i:
            parts.append(gap(rng))
        parts.append(word(rng))
    if rng.random() < 0.3:
        parts.append(gap(rng))
    return "".join(parts)


def make_input(rng, make_line):
    return "".join(make_line(rng) + "\n" for _ in range(LINES_PER_INPUT)).encode("ascii")


def run(argv, data):
    env = dict(os.environ, LC_ALL="C")
    return subprocess.run(argv, input=data, capture_output=True, env=env, timeout=60)


def first_difference(want, got):
    want_lines = want.split(b"\n")
    got_lines = got.split(b"\n")
    for number, (w, g) in enumerate(zip(want_lines, got_lines), start=1):
        if w != g:
            return "line %d:\n    want %r\n    got  %r" % (number, w, g)
    return "line counts differ: want %d, got %d" % (len(want_lines), len(got_lines))


def compare(name, wadro_argv, gnu_argv, data):
    ours = run(wadro_argv, data)
    theirs = run(gnu_argv, data)
    problems = []
    if theirs.returncode != 0:
        problems.append("%s failed: %r" % (gnu_argv[0], theirs.stderr))
    if ours.returncode != 0 or ours.stderr:
        problems.append("wadro: exit %d, stderr %r" % (ours.returncode, ours.stderr[:200]))
    if not problems and ours.stdout != theirs.stdout:
        problems.append(first_difference(theirs.stdout, ours.stdout))
    if problems:
        print("FAIL  %s" % name)
        for p in problems:
            print("  " + p)
        return False
    print("ok    %s" % name)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding the built programs")
    args = parser.parse_args()
    wadro = os.path.join(os.path.abspath(args.bin), "wadro")

    missing = [tool for tool in ("expand", "unexpand") if shutil.which(tool) is None]
    if missing:
        print("not found: %s" % ", ".join(missing))
        print("0 passed, 1 failed")
        return 1

    rng = random.Random(SEED)
    results = []
    for width in range(1, 17):
        data = make_input(rng, expand_line)
        results.append(compare("-r1 -t%d against expand -t%d" % (width, width),
                               [wadro, "-r1", "-t%d" % width], ["expand", "-t%d" % width], data))
    for round_number in range(1, 5):
        data = make_input(rng, unexpand_line)
        results.append(compare("-r1 -s8 against unexpand -a -t8, input %d" % round_number,
                               [wadro, "-r1", "-s8"], ["unexpand", "-a", "-t8"], data))

    passed = results.count(True)
    failed = results.count(False)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
