#!/usr/bin/env python3
"""Writes a deterministic corpus of about SIZE megabytes, of one shape:

  text      lines of realistic lengths mixing kanji and kana, half-width
            katakana, ASCII words, tabs, runs of spaces and trailing blanks
  controls  the same with control codes and broken double-byte characters
            sprinkled in, about one in 150 bytes (what -c removes)
  empty     nothing but line ends
  long      lines of 100 KB of ASCII words, tabs and spaces
  huge      lines of 10 MB of the same

CR LF line ends, or LF with --lf. The same arguments always give the same
bytes.
"""

import argparse
import random

KANJI = "漢字表示変換行番号空白削除文字列処理入力出力日本語全角半角改行設定指定範囲"
KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KATAKANA = "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモ"
HALF = "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝ"
WORDS = ["int", "return", "printf", "static", "const", "char", "buffer", "count", "line", "value",
         "if", "else", "while", "for", "the", "data", "file", "name", "size", "0x1f", "42", "main"]


def piece(rng):
    r = rng.random()
    if r < 0.30:
        return rng.choice(WORDS)
    if r < 0.50:
        return "".join(rng.choice(KANJI) for _ in range(rng.randint(1, 6)))
    if r < 0.65:
        return "".join(rng.choice(KANA + KATAKANA) for _ in range(rng.randint(1, 8)))
    if r < 0.72:
        return "".join(rng.choice(HALF) for _ in range(rng.randint(1, 6)))
    return rng.choice(["=", "(", ");", "{", "}", "/*", "*/", ",", "+", "「", "」", "。", "、"])


def line(rng):
    kind = rng.random()
    if kind < 0.08:
        return ""
    parts = []
    if rng.random() < 0.5:
        parts.append("\t" * rng.randint(1, 3) if rng.random() < 0.6 else " " * rng.choice([2, 4, 8, 12]))
    target = int(rng.expovariate(1 / 40)) + 5
    length = 0
    while length < target:
        p = piece(rng)
        sep = rng.choice([" ", " ", " ", "\t", "  ", "    "])
        parts.append(p)
        parts.append(sep)
        length += len(p) * 2 + len(sep)
    parts.pop()
    if rng.random() < 0.15:
        parts.append(rng.choice([" ", "  ", "\t", " \t "]))
    return "".join(parts)


# The control codes that -c removes, and lead bytes that no valid second byte
# follows.
JUNK = [bytes([b]) for b in list(range(0, 7)) + [8, 11] + list(range(14, 27)) + list(range(28, 32)) + [0x7F]]
JUNK += [b"\x81 ", b"\x9f\x7f", b"\xe0\x1f"]


def with_junk(rng, text):
    out = bytearray()
    for i, b in enumerate(text):
        out.append(b)
        if rng.random() < 1 / 150:
            out += rng.choice(JUNK)
    return bytes(out)


def ascii_line(rng, length):
    out = bytearray()
    while len(out) < length:
        out += rng.choice(WORDS).encode() + rng.choice([b" ", b" ", b"\t", b"  "])
    return bytes(out[:length])


def block_of(shape, rng, end):
    """About 4 MB of lines of the shape (one line, for the longer shapes)."""
    if shape == "empty":
        return end * (4 * 1024 * 1024 // len(end))
    if shape in ("long", "huge"):
        length = 100_000 if shape == "long" else 10_000_000
        return b"".join(ascii_line(rng, length) + end for _ in range(max(1, 4_000_000 // length)))
    block = bytearray()
    while len(block) < 4 * 1024 * 1024:
        text = line(rng).encode("cp932")
        block += (with_junk(rng, text) if shape == "controls" else text) + end
    return bytes(block)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("size_mb", type=float)
    parser.add_argument("output")
    parser.add_argument("--lf", action="store_true", help="LF line ends instead of CR LF")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--shape", choices=["text", "controls", "empty", "long", "huge"], default="text")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    end = b"\n" if args.lf else b"\r\n"
    # A block of distinct lines, repeated: deterministic and quick to write.
    block = block_of(args.shape, rng, end)
    want = int(args.size_mb * 1024 * 1024)
    with open(args.output, "wb") as f:
        written = 0
        while written + len(block) <= want:
            f.write(block)
            written += len(block)
        rest = block[: want - written]
        cut = rest.rfind(end)
        f.write(rest[: cut + len(end)] if cut >= 0 else b"")


if __name__ == "__main__":
    main()
