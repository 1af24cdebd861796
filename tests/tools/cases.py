"""The process-case tables: loading them and turning their byte notation into bytes.

A case file is JSON: {"program": "wadro", "cases": [case, ...]}. A case holds
  name        what it shows
  program     overrides the file's program
  args        the argument words
  stdin       bytes for standard input, or
  stdin_path  a path inside the work directory opened as standard input
  files       {path: bytes} created before the run (a path ending in "/" is a directory)
  fifos       [path]: FIFOs made before the run, on the hosts that can have one in
              the work directory (POSIX, Wine); DOS and the page skip the case
  stdout, exit  what the run must give (a missing one is not checked)
  stderr      what standard error must hold; a case that does not give it
              expects it empty
  after       {path: bytes}: every file in the work directory afterwards, exactly
  after_some  {path: bytes}: these files, among possibly others
  absent      [path]: these must not exist afterwards
  posix_only  why the case only holds on the POSIX host (other hosts skip it)
  setup       shell commands run in the work directory first (POSIX only)
  stdout_path write standard output to this path (inside the work directory, or
              an absolute one) instead of capturing it
  mode        {path: "0600"}: permission bits to set before the run
  expect_mode {path: "0600"}: permission bits expected afterwards
  skip_as_root why the case cannot hold for root (permissions do not bind it)
  again       the same command once more in the same directory, with what that
              second run must give: stdout, stderr, exit, after, after_some, absent
  shell_words the words go through sh unquoted, so its globs expand (POSIX only)
  locale      the locale the program runs under (LC_CTYPE), whatever the run's
              own is (POSIX only)
  host_names  "utf-8": the paths and argument words are host names in UTF-8,
              a lone surrogate U+DC80 to U+DCFF standing for the byte 80 to FF
              (for names that are no UTF-8); otherwise they are in code page 932

Bytes are written as a string (its characters in code page 932, so ASCII is
itself and Japanese text is its CP932 bytes), or as a list of pieces, each a
string, {"hex": "82 a0"}, {"utf-8": text} or {"repeat": bytes, "times": n}.
"""

import glob
import json
import os


def to_bytes(value):
    if value is None:
        return None
    if isinstance(value, str):
        return value.encode("cp932")
    if isinstance(value, list):
        return b"".join(to_bytes(piece) for piece in value)
    if isinstance(value, dict):
        if "hex" in value:
            return bytes.fromhex(value["hex"])
        if "utf-8" in value:
            return value["utf-8"].encode("utf-8")
        if "repeat" in value:
            return to_bytes(value["repeat"]) * int(value["times"])
    raise ValueError("not a byte notation: %r" % (value,))


def to_name(text, case=None):
    """A path or an argument word of the case as host bytes."""
    if case is not None and case.get("host_names") == "utf-8":
        return text.encode("utf-8", "surrogateescape")
    return text.encode("cp932")


def case_files(paths):
    """The case files named, a directory standing for its *.json in name order."""
    files = []
    for path in paths:
        files += sorted(glob.glob(os.path.join(path, "*.json"))) if os.path.isdir(path) else [path]
    return files


def load(path):
    with open(path, encoding="utf-8") as f:
        table = json.load(f)
    program = table.get("program", "wadro")
    cases = []
    for case in table["cases"]:
        case = dict(case)
        case.setdefault("program", program)
        cases.append(case)
    return cases


def show(data):
    if data is None:
        return "(none)"
    text = repr(data)
    return text if len(text) < 400 else text[:200] + " ... " + text[-150:]


def stream_problems(case, out, err, code):
    """What differs in standard output, standard error and the exit code."""
    problems = []
    wanted = [("stderr", to_bytes(case.get("stderr", "")), err)]
    if "stdout" in case:
        wanted.insert(0, ("stdout", to_bytes(case["stdout"]), out))
    for key, want, got in wanted:
        if got != want:
            problems.append("%s:\n    want %s\n    got  %s" % (key, show(want), show(got)))
    if "exit" in case and code != case["exit"]:
        problems.append("exit code: want %d, got %d" % (case["exit"], code))
    return problems


def file_problems(case, files, key):
    """What differs in the files afterwards ("after", "after_some"); `files`
    maps names to bytes, and `key` turns a case's path into such a name."""
    problems = []
    if "after" in case:
        want = {key(path): to_bytes(content) for path, content in case["after"].items()}
        if files != want:
            problems.append("files afterwards:\n    want %s\n    got  %s" % (
                show(sorted(want.items())), show(sorted(files.items()))))
    for path, content in case.get("after_some", {}).items():
        name = key(path)
        if files.get(name) != to_bytes(content):
            problems.append("file %s: want %s, got %s" % (path, show(to_bytes(content)), show(files.get(name))))
    return problems

