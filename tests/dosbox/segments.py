#!/usr/bin/env python3
"""Shows how full the two 64 KB segments of each DOS program are, from the
symbols that lib/dos/dos16/com.ld defines in its ELF image."""

import argparse
import os
import subprocess
import sys

SEGMENT = 0x10000
DATA_LIMIT = 0xFFF0   # the stack must stay below the end of its segment
CODE_START = 0x100    # the program segment prefix comes first


def symbols(elf, nm):
    out = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            found[parts[2]] = int(parts[0], 16)
    return found


def report(name, s):
    code = s["__code_end"] - CODE_START
    data = s["__image_end"] - s["__data_load"]
    bss = s["__bss_end"] - s["__bss_start"]
    stack = s["__stack_top"] - ((s["__bss_end"] + 15) & ~15)
    file_size = s["__image_end"] - CODE_START
    print("%-7s file %6d bytes; code %6d of %d (%5d free); data %5d + .bss %5d + stack %5d of %d (%5d free); "
          "keeps %d KB" % (name, file_size, code, SEGMENT - CODE_START, SEGMENT - s["__code_end"], data, bss,
                           stack, DATA_LIMIT - 0x10, DATA_LIMIT - s["__stack_top"],
                           s["__memory_paragraphs"] * 16 // 1024))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    parser.add_argument("dir", help="the directory holding the programs' .elf images")
    parser.add_argument("names", nargs="*", default=["WADRO", "KADRIX"])
    args = parser.parse_args()
    for name in args.names:
        report(name, symbols(os.path.join(args.dir, name + ".elf"), args.nm))
    return 0


if __name__ == "__main__":
    sys.exit(main())
