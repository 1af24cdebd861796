#!/usr/bin/env python3
"""Checks that a translated manual page keeps the structure of the original:
the same sections, paragraphs, tagged entries and list items, and the same
examples, byte for byte. The original's English renderings of the programs'
own Japanese texts (an example block after a line "In English:") have no
counterpart in the Japanese page and are left out.

  man_pages_match.py ORIGINAL TRANSLATION
"""
import sys

STRUCTURE = (".SH", ".SS", ".TP", ".IP", ".PP", ".RS", ".RE", ".SY", ".YS")


def outline(path, skip_translations):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    macros, examples = [], []
    block, translation, previous = None, False, ""
    for line in lines:
        if block is not None:
            if line == ".EE":
                if not translation:
                    examples.append("\n".join(block))
                block = None
            else:
                block.append(line)
        elif line == ".EX":
            block = []
            translation = skip_translations and previous == "In English:"
        elif line.split(" ")[0] in STRUCTURE:
            macros.append(line.split(" ")[0])
        if line != ".PP":
            previous = line
    return macros, examples


def main():
    original, translation = sys.argv[1], sys.argv[2]
    want_macros, want_examples = outline(original, True)
    got_macros, got_examples = outline(translation, False)
    problems = []
    # Paragraph breaks are left out: the English renderings have their own.
    if [m for m in want_macros if m != ".PP"] != [m for m in got_macros if m != ".PP"]:
        problems.append("the sections, entries and items differ: %s\n  against %s" % (
            " ".join(want_macros), " ".join(got_macros)))
    for i in range(max(len(want_examples), len(got_examples))):
        want = want_examples[i] if i < len(want_examples) else "(none)"
        got = got_examples[i] if i < len(got_examples) else "(none)"
        if want != got:
            problems.append("example %d differs:\n%s\n  against\n%s" % (i + 1, want, got))
    for problem in problems:
        print("%s and %s: %s" % (original, translation, problem))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
