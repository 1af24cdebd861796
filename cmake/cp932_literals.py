#!/usr/bin/env python3
"""Writes a copy of a C++ source written in UTF-8 with every non-ASCII
character spelled as the octal escapes of its code page 932 bytes.

  cp932_literals.py SOURCE TARGET

A string literal escaped this way holds the same bytes whatever the compiler
and its execution character set. Octal escapes stop after three digits, so a
digit or letter that follows is never taken into the escape, and a second
byte 0x5C (as in 表, 0x95 0x5C) becomes \\134 instead of starting an escape
of its own. Raw string literals would keep the escapes as text: the sources
given here use none.
"""
import os
import sys


def escaped(text: str, source: str) -> str:
    out = []
    for number, line in enumerate(text.splitlines(keepends=True), 1):
        for ch in line:
            if ord(ch) < 0x80:
                out.append(ch)
                continue
            try:
                code = ch.encode("cp932")
            except UnicodeEncodeError:
                sys.exit("%s:%d: %r (U+%04X) has no code page 932 form" % (source, number, ch, ord(ch)))
            out.append("".join("\\%03o" % b for b in code))
    return "".join(out)


def main() -> int:
    if len(sys.argv) != 3:
        sys.exit("usage: cp932_literals.py SOURCE TARGET")
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8", newline="") as f:
        result = escaped(f.read(), source)
    try:
        with open(target, encoding="ascii", newline="") as f:
            if f.read() == result:
                return 0  # unchanged: keep the time stamp, nothing to rebuild
    except (FileNotFoundError, UnicodeDecodeError):
        pass
    # Written beside the target and renamed over it, so that a build never
    # compiles half a file, even with two of these running at once.
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    partial = "%s.%d.tmp" % (target, os.getpid())
    with open(partial, "w", encoding="ascii", newline="") as f:
        f.write(result)
    os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
