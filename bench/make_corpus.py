#!/usr/bin/env python3
"""Writes a deterministic corpus of about SIZE megabytes, of one shape:

  text      lines of realistic lengths mixing kanji and kana, half-width
            katakana, ASCII words, tabs, runs of spaces and trailing blanks
  controls  the same with control codes and broken double-byte characters
            sprinkled in, about one in 150 bytes (what -c removes)
  empty     nothing but line ends
  long      lines of 100 KB of ASCII words, tabs and spaces
  huge      lines of 10 MB of the same
  prose     Japanese prose in lines of 40 to 400 bytes, as in a novel or a
            letter
  prose2k   paragraphs of Japanese prose, one a line, of 1.5 to 2.5 KB
  prose100k the same in lines of 90 to 110 KB
  ascii2k   paragraphs of English-like ASCII words and spaces, of 1.5 to 2.5 KB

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


# Japanese prose. Kanji come from a list of common ones and from all of
# JIS levels 1 and 2, taken by their code page 932 codes, so that every
# second byte occurs: 0x40-0x7E (0x5C among them) and the bytes that are also
# lead bytes (0x81-0x9F, 0xE0-0xFC), what makes pairs hard to find from the
# bytes alone.
COMMON_KANJI = ("日一国人年大十二本中長出三時行見月後前生五間上東四今金九入学高円子外八六下来気小七山話女北午"
                "百書先名川千水半男西電校語土木聞食車何南万毎白天母火右読友左休父雨会同事自社発者地業方新場員"
                "立開手力問代明動京目通言理体田主題意不作用度強公持野以思家世多正安院心界教文元重近考画海売知"
                "道集別物使品計死特私始朝運終台広住真有口少町料工建空急止送切転研足究楽起着店病質待試族銀早映"
                "親験英医仕去味写字答夜音注帰古歌買悪図週室歩風紙黒花春赤青館屋色走秋夏習駅洋旅服夕借曜飲肉貸"
                "堂鳥飯勉冬昼茶弟牛魚兄犬妹姉漢処理換変表示番号削除入力出列設定指範囲機能")
HIRAGANA_WORDS = ["の", "は", "が", "を", "に", "で", "と", "も", "へ", "から", "まで", "より", "や", "か", "な",
                  "する", "した", "して", "され", "している", "である", "です", "ます", "ました", "という",
                  "ような", "ため", "こと", "もの", "など", "られる", "ない", "なかった", "それは", "しかし",
                  "そして", "ところが", "つまり", "いわゆる", "ほとんど", "すでに", "やがて", "おそらく"]
KATAKANA_CHARS = "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポァィゥェォッャュョヴ"
FULL_DIGITS = "０１２３４５６７８９"
FULL_LETTERS = "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
ASCII_BITS = ["CPU", "OS", "16", "1989", "640", "KB", "BASIC", "No.3", "TAB", "8"]
IDEOGRAPHIC_SPACE = "\u3000"


def jis_kanji(first, last):
    """Every kanji from code first to last, decoded from its code page 932 bytes."""
    found = []
    for lead in range(first >> 8, (last >> 8) + 1):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            code = (lead << 8) | trail
            if code < first or code > last:
                continue
            try:
                found.append(bytes([lead, trail]).decode("cp932"))
            except UnicodeDecodeError:
                pass
    return found


LEVEL1_KANJI = jis_kanji(0x889F, 0x9872)
LEVEL2_KANJI = jis_kanji(0x989F, 0xEAA4)


def any_kanji(rng):
    r = rng.random()
    if r < 0.6:
        return rng.choice(COMMON_KANJI)
    return rng.choice(LEVEL1_KANJI if r < 0.94 else LEVEL2_KANJI)


def kanji_word(rng):
    return "".join(any_kanji(rng) for _ in range(rng.choice([1, 2, 2, 2, 3, 4])))


def katakana_word(rng):
    word = "".join(rng.choice(KATAKANA_CHARS) for _ in range(rng.randint(2, 6)))
    if rng.random() < 0.3:
        word += "ー"
    if rng.random() < 0.15:
        word += "・" + "".join(rng.choice(KATAKANA_CHARS) for _ in range(rng.randint(2, 5)))
    return word


def rare_piece(rng):
    """Now and then: full-width figures or letters, ASCII, half-width katakana."""
    r = rng.random()
    if r < 0.4:
        return "".join(rng.choice(FULL_DIGITS) for _ in range(rng.randint(1, 4))) + rng.choice("年月日章回人")
    if r < 0.6:
        return "".join(rng.choice(FULL_LETTERS) for _ in range(rng.randint(1, 3)))
    if r < 0.9:
        return rng.choice(["", " "]) + rng.choice(ASCII_BITS) + rng.choice(["", " "])
    return "".join(rng.choice(HALF) for _ in range(rng.randint(2, 6)))


def clause(rng):
    parts = []
    for _ in range(rng.randint(2, 5)):
        r = rng.random()
        if r < 0.05:
            parts.append(rare_piece(rng))
        elif r < 0.25:
            parts.append(katakana_word(rng))
        else:
            parts.append(kanji_word(rng))
        parts.append(rng.choice(HIRAGANA_WORDS))
    return "".join(parts)


def sentence(rng):
    text = "、".join(clause(rng) for _ in range(rng.randint(1, 3)))
    r = rng.random()
    if r < 0.10:
        text = "「" + text + "」" + rng.choice(["と言った", "という", "とある"])
    elif r < 0.15:
        text += "（" + clause(rng) + "）"
    text += "。"
    if rng.random() < 0.03:
        text += IDEOGRAPHIC_SPACE
    return text


def paragraph(rng, low, high, first, more, sep, blanks):
    """One line of low to high bytes: what first starts it with, sentences from
    more joined by sep, in about one line of three a TAB between two, and now
    and then one of blanks at its end."""
    target = rng.randint(low, high)
    out = bytearray(first.encode("cp932"))
    tab_at = rng.randint(0, target) if rng.random() < 0.3 else -1
    start = len(out)
    while len(out) < target:
        if len(out) > start:
            out += sep
        if 0 <= tab_at <= len(out):
            out += b"\t"
            tab_at = -1
        out += more(rng).encode("cp932")
    if rng.random() < 0.1:
        out += rng.choice(blanks)
    return bytes(out)


def prose_line(rng, low, high):
    return paragraph(rng, low, high, IDEOGRAPHIC_SPACE if rng.random() < 0.7 else "", sentence, b"",
                     [b" ", b"  ", IDEOGRAPHIC_SPACE.encode("cp932")])


ENGLISH = ("the of and to in is that it was for on are as with his they at be this from have or by one had not "
           "but what all were when we there can an your which their said if do will each about how up out them "
           "then she many some so these would other into has more her two like him see time could no make than "
           "first been its who now people my made over did down only way find use may water long little very "
           "after words called just where most know get through back much before go good new write our used me "
           "man too any day same right look think also around another came come work three word must because "
           "does part even place well such here take why things help put years different away again off went "
           "old number great tell men say small every found still between name should home big give air line "
           "set own under read last never us left end along while might next sound below saw something thought "
           "both few those always looked show large often together asked house world going want school important").split()


def english_sentence(rng):
    words = [rng.choice(ENGLISH) for _ in range(rng.randint(5, 18))]
    if rng.random() < 0.1:
        words.insert(rng.randrange(len(words)), str(rng.randint(0, 2000)))
    for i in range(1, len(words) - 1):
        if rng.random() < 0.07:
            words[i] += ","
    return " ".join(words).capitalize() + "."


def ascii_prose_line(rng, low, high):
    return paragraph(rng, low, high, "", english_sentence, b" ", [b" ", b"  "])


def block_of(shape, rng, end):
    """About 4 MB of lines of the shape (one line, for the longer shapes)."""
    if shape == "empty":
        return end * (4 * 1024 * 1024 // len(end))
    if shape in ("prose", "prose2k", "prose100k", "ascii2k"):
        low, high = {"prose": (40, 400), "prose100k": (90_000, 110_000)}.get(shape, (1500, 2500))
        make = ascii_prose_line if shape == "ascii2k" else prose_line
        block = bytearray()
        while len(block) < 4_000_000:
            block += make(rng, low, high) + end
        return bytes(block)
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
    parser.add_argument("--shape", choices=["text", "controls", "empty", "long", "huge", "prose", "prose2k", "prose100k", "ascii2k"], default="text")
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
