"""The examples of the README and the manual pages, as their markings say.

An example is a code block with a marking in front of it. In the README the
marking is an HTML comment right before an indented code block; in a manual
page it is a run of troff comments right before an .EX line:

    <!-- example: rewriting in place        .\\" example: rewriting in place
    setup: printf 'one\\n' > notes.txt        .\\" setup: printf 'one\\n' > notes.txt
    -->                                      .EX

The first line names the example. The other lines, one key each:

  setup: CMD      run first, in the example's empty directory; must print
                  nothing and succeed (several lines run in order)
  command: CMD    the block is what CMD prints, not a session
  terminal        the block is what a terminal of a UTF-8 locale shows
  tabs            ... with the tabs expanded to 8-column stops
  locale: NAME    the locale of the run (C unless given)
  shell: bash     run under bash rather than sh
  exit: N ...     the exit status of each command (0 unless given)
  leaves: NAME ARGS   afterwards NAME holds exactly what `printf ARGS` prints
                  (a NAME with blanks in single quotes)
  output: WHY     the output is not compared (timings, a pager), only run
  run: node       the block is an ES module, run with node
  build: web      the example needs the WebAssembly build
  not run: WHY    the example is not run at all

A block whose lines begin with "$ " is a session: each such line is a
command (continued on lines that begin with "> "), and the lines up to the
next command are its output. Any other block is one script, which prints
nothing unless `command:` or `output:` says otherwise.
"""

import re

KEYS = ("setup", "command", "locale", "shell", "exit", "leaves", "output", "run", "build", "not run")
FLAGS = ("terminal", "tabs")


class MarkingError(Exception):
    pass


class Example:
    def __init__(self, path, line, title):
        self.path, self.line, self.title = path, line, title
        self.setup, self.leaves = [], []
        self.command = self.locale = self.shell = self.exit = None
        self.output = self.run = self.build = self.not_run = None
        self.terminal = self.tabs = False
        self.block = []

    def where(self):
        return "%s:%d" % (self.path, self.line)

    def steps(self):
        """The commands of the example and the output the text shows for each."""
        if self.command is not None:
            return [(self.command, self.block)]
        if not self.block or not self.block[0].startswith("$ "):
            return [("\n".join(self.block), [])]
        steps = []
        for line in self.block:
            if line.startswith("$ "):
                steps.append([line[2:], []])
            elif line.startswith("> ") and not steps[-1][1]:
                steps[-1][0] += "\n" + line[2:]
            else:
                steps[-1][1].append(line)
        return [tuple(step) for step in steps]

    def exits(self):
        count = len(self.steps())
        if self.exit is None:
            return [0] * count
        codes = [int(word) for word in self.exit.split()]
        if len(codes) != count:
            raise MarkingError("%s: exit: gives %d codes for %d commands" % (self.where(), len(codes), count))
        return codes


def parse_marking(path, line, lines):
    """An Example from the lines of a marking, the first one "example: TITLE"."""
    first = lines[0].strip()
    if not first.startswith("example:"):
        raise MarkingError("%s:%d: a marking begins with 'example: TITLE'" % (path, line))
    example = Example(path, line, first[len("example:"):].strip())
    for text in lines[1:]:
        text = text.strip()
        if not text:
            continue
        if text in FLAGS:
            setattr(example, text, True)
            continue
        key, colon, value = text.partition(":")
        if not colon or key not in KEYS:
            raise MarkingError("%s:%d: unknown marking line %r" % (path, line, text))
        value = value.strip()
        if key == "setup":
            example.setup.append(value)
        elif key == "leaves":  # NAME, or 'NAME' with blanks, then the arguments of printf
            if value.startswith("'"):
                name, _, args = value[1:].partition("' ")
            else:
                name, _, args = value.partition(" ")
            example.leaves.append((name, args))
        else:
            setattr(example, key.replace(" ", "_"), value)
    return example


# The README: indented code blocks, each after an HTML comment.

def readme_examples(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples, pending, i = [], None, 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("<!--"):
            end = i
            while "-->" not in lines[end]:
                end += 1
            body = [lines[i][4:]] + lines[i + 1:end + 1]
            body[-1] = body[-1].split("-->")[0]
            if body[0].strip().startswith("example:"):
                pending = parse_marking(path, i + 1, [b for b in body if b.strip()])
            i = end + 1
            continue
        if code_block_starts(lines, i) or (pending is not None and line.startswith("    ")):
            indent = len(line) - len(line.lstrip(" "))
            end = i
            while end < len(lines) and (not lines[end].strip() or lines[end].startswith(" " * indent)):
                end += 1
            while not lines[end - 1].strip():
                end -= 1
            if pending is None:
                raise MarkingError("%s:%d: a code block without a marking" % (path, i + 1))
            pending.block = [text[indent:] for text in lines[i:end]]
            examples.append(pending)
            pending = None
            i = end
            continue
        if line.strip() and pending is not None:
            raise MarkingError("%s: the marking is not followed by a code block" % pending.where())
        i += 1
    return examples


def code_block_starts(lines, i):
    line = lines[i]
    return line.startswith("    ") and line.strip() and (i == 0 or not lines[i - 1].strip())


# The manual pages: .EX blocks, each after troff comments. The English
# renderings of the programs' own texts ("In English:" before the block) are
# translations, not examples.

ESCAPES = {"-": "-", "e": "\\", "&": "", "|": "", "(aq": "'", "(dq": '"', "(rs": "\\",
           "fB": "", "fI": "", "fR": "", "fP": ""}


def untroff(text, where):
    out, i = [], 0
    while i < len(text):
        if text[i] != "\\":
            out.append(text[i])
            i += 1
            continue
        for escape, meaning in ESCAPES.items():
            if text.startswith(escape, i + 1):
                out.append(meaning)
                i += 1 + len(escape)
                break
        else:
            raise MarkingError("%s: escape %r in an example" % (where, text[i:i + 4]))
    return "".join(out)


def man_examples(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples, previous = [], ""
    for i, line in enumerate(lines):
        if line == ".EX":
            start = i
            while start > 0 and lines[start - 1].startswith('.\\" '):
                start -= 1
            comments = [text[4:] for text in lines[start:i]]
            end = lines.index(".EE", i)
            if previous == "In English:" and not comments:
                continue
            if not comments:
                raise MarkingError("%s:%d: an .EX block without a marking" % (path, i + 1))
            example = parse_marking(path, start + 1, comments)
            example.block = [untroff(text, "%s:%d" % (path, n + 1))
                             for n, text in enumerate(lines[i + 1:end], i + 1)]
            examples.append(example)
        elif line != ".PP" and not line.startswith('.\\" '):
            previous = line
    return examples


def examples_of(path):
    return man_examples(path) if re.search(r"\.\d$", path) else readme_examples(path)
