#!/usr/bin/env python3
"""Writes a deterministic Shift-JIS text corpus of about SIZE megabytes.

Lines of realistic lengths mixing kanji and kana, half-width katakana, ASCII
words, tabs, runs of spaces and trailing blanks; CR LF line ends, or LF with
--lf. The same arguments always give the same bytes.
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("size_mb", type=float)
    parser.add_argument("output")
    parser.add_argument("--lf", action="store_true", help="LF line ends instead of CR LF")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    end = b"\n" if args.lf else b"\r\n"
    # A 4 MB block of distinct lines, repeated: deterministic and quick to write.
    block = bytearray()
    while len(block) < 4 * 1024 * 1024:
        block += line(rng).encode("cp932") + end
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
