#!/usr/bin/env python3
"""kadrix's line counts against GNU wc -l.

On LF-only files without 0x1A and without CR, whose lines are shorter than
2047 bytes and whose last line ends with LF, a line is exactly what wc counts,
so the counts must be equal. The files hold any other byte, Shift-JIS pairs
and NULs included, and some are larger than one 20480-byte load of kadrix.
Exits non-zero on a mismatch; the last line is "N passed, M failed".
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

SEED = 0xC0FFEE
FILES = 40
BYTES = [b for b in range(256) if b not in (0x0A, 0x0D, 0x1A)]


def random_file(rng):
    lines = []
    for _ in range(rng.choice([0, 1, 5, 300, 3000])):
        length = rng.choice([0, 1, rng.randrange(2, 80), rng.randrange(80, 2047)])
        lines.append(bytes(rng.choice(BYTES) for _ in range(length)) + b"\n")
    return b"".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    args = parser.parse_args()
    kadrix = os.path.join(os.path.abspath(args.bin), "kadrix")
    rng = random.Random(SEED)
    work = tempfile.mkdtemp(prefix="kadrix-wc-")
    passed = failed = 0
    try:
        for i in range(FILES):
            name = "F%03d.TXT" % i
            with open(os.path.join(work, name), "wb") as f:
                f.write(random_file(rng))
            ours = subprocess.run([kadrix, name], cwd=work, capture_output=True, check=True).stdout
            theirs = subprocess.run(["wc", "-l", name], cwd=work, capture_output=True, check=True).stdout
            want = int(theirs.split()[0])
            got = int(ours.split(b"\t")[0])
            if got == want and ours == b"%5d\t%s\r\n" % (want, name.encode()):
                passed += 1
            else:
                failed += 1
                print("FAIL %s: kadrix %r, wc -l %d" % (name, ours, want))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
