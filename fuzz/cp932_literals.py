#!/usr/bin/env python3
"""Writes a copy of a C++ source with every non-ASCII character spelled as the
octal escapes of its code page 932 bytes.

clang has no -fexec-charset=CP932; string literals escaped this way give the
same bytes with any compiler. Octal escapes stop after three digits, so a
following digit or letter is never taken into the escape, and a second byte
0x5C becomes \\134 instead of starting an escape of its own.
"""
import sys


def escaped(text: str) -> str:
    out = []
    for ch in text:
        if ord(ch) < 0x80:
            out.append(ch)
        else:
            out.append("".join("\\%03o" % b for b in ch.encode("cp932")))
    return "".join(out)


def main() -> int:
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    result = escaped(text)
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == result:
                return 0  # unchanged: keep the time stamp, nothing to rebuild
    except FileNotFoundError:
        pass
    with open(target, "w", encoding="utf-8") as f:
        f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main())
