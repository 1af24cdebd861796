#!/usr/bin/env python3
"""Runs every marked example of the named documents (see marks.py) on the
built programs, each in a fresh temporary directory, and compares what it
prints and leaves with the text, byte for byte.

  run_examples.py --bin BUILD_DIR --source SOURCE_DIR [--web] DOCUMENT...

The programs of BUILD_DIR come first on PATH, then the stubs of sudo and apt
beside this script (so that an install command builds and checks the package
without installing it). The setup lines see $SOURCE and $BUILD; $HOME and
$TMPDIR are the example's directory, so that ~/.local lies inside it. An
example may read the build directory through a link, but nothing that could
regenerate it runs there: a cd into a link would give CMake another name for
it. With --web only the examples that need the WebAssembly build run, from
BUILD_DIR as one.

On a terminal the output is compared with CR LF read as a line end and with
no BEL, as a terminal shows them.
"""

import argparse
import difflib
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import marks  # noqa: E402

STUBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stubs")
TIME_LIMIT = 300
MARK = re.compile(rb"\x1e(\d+)\x1f")


def environment(example, work, bin_dir, source_dir):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith("LC_") and key not in ("LANG", "LANGUAGE", "MANPATH", "COLUMNS", "LINES")}
    locale = example.locale or ("C.UTF-8" if example.terminal else "C")
    env.update(LC_ALL=locale, HOME=work, BUILD=bin_dir, SOURCE=source_dir, TERM="dumb",
               PAGER="cat", MANPAGER="cat", TMPDIR=work,
               PATH=os.pathsep.join([bin_dir, STUBS, env.get("PATH", "/usr/bin:/bin")]))
    return env


def script_of(example):
    """One shell script: the setup lines and the commands, each followed by
    a mark with its exit status. Scripts run in a subshell, so that their
    `exit` ends only them; session commands run in the shell itself, so
    that a `cd` carries on as at a prompt."""
    parts = []
    for command in example.setup:
        parts.append(command)
    session = example.command is not None or (example.block and example.block[0].startswith("$ "))
    for command, _ in example.steps():
        parts.append(command if session else "(\n%s\n)" % command)
    return "".join("%s\nprintf '\\036%%d\\037' $?\n" % part for part in parts)


def run_on_pipe(argv, work, env):
    proc = subprocess.run(argv, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TIME_LIMIT, start_new_session=True)
    return proc.stdout


def run_on_terminal(argv, work, env):
    """Runs argv with standard output and error on one raw pseudo-terminal
    of 80 columns, as a terminal shows a session; gives what it received."""
    controller, terminal = os.openpty()
    tty.setraw(terminal)
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    proc = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=terminal,
                            stderr=terminal, start_new_session=True)
    os.close(terminal)
    chunks, deadline = [], time.monotonic() + TIME_LIMIT
    while True:
        ready, _, _ = select.select([controller], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            os.killpg(proc.pid, signal.SIGKILL)
            raise subprocess.TimeoutExpired(argv, TIME_LIMIT)
        try:
            chunk = os.read(controller, 65536)
        except OSError:  # EIO: every writer of the terminal has gone
            break
        if not chunk:
            break
        chunks.append(chunk)
    os.close(controller)
    proc.wait()
    return b"".join(chunks)


def expand_tabs(text):
    """Tabs to 8-column stops, a wide character taking two columns, as a
    terminal (and a DOS screen, a column per byte) shows them."""
    lines = []
    for line in text.split("\n"):
        out, column = [], 0
        for char in line:
            if char == "\t":
                spaces = 8 - column % 8
                out.append(" " * spaces)
                column += spaces
            else:
                out.append(char)
                column += 2 if unicodedata.east_asian_width(char) in ("W", "F") else 1
        lines.append("".join(out))
    return "\n".join(lines)


def shown(output, example):
    """What the text would show of the bytes a command printed."""
    if example.terminal:  # a line end either way, and a bell shows nothing
        output = output.replace(b"\r\n", b"\n").replace(b"\a", b"")
    if example.tabs:
        output = expand_tabs(output.decode("utf-8", "replace")).encode("utf-8")
    return output


def show_difference(want, got):
    def lines(data):
        return [ascii_or_utf8(line) for line in data.split(b"\n")]
    want_lines, got_lines = lines(want), lines(got)
    return "\n".join(difflib.unified_diff(want_lines, got_lines, "the text", "the run", lineterm="", n=2))


def ascii_or_utf8(line):
    """A line of output as it reads, its other bytes and controls escaped."""
    text = line.decode("utf-8", "backslashreplace")
    return "".join(c if c.isprintable() or c == "\t" else repr(c)[1:-1] for c in text) + "|"


def check_leaves(example, work, env):
    problems = []
    for name, args in example.leaves:
        want = subprocess.run(["sh", "-c", "printf " + args], cwd=work, env=env, stdout=subprocess.PIPE,
                              check=True).stdout
        path = os.path.join(work, name)
        if not os.path.isfile(path):
            problems.append("%s is not there" % name)
            continue
        with open(path, "rb") as f:
            got = f.read()
        if got != want:
            problems.append("%s holds something else:\n%s" % (name, show_difference(want, got)))
    return problems


def run_example(example, bin_dir, source_dir):
    """Runs one example; gives the list of what differs from the text."""
    work = tempfile.mkdtemp(prefix="doc-example-")
    try:
        env = environment(example, work, bin_dir, source_dir)
        if example.run == "node":
            with open(os.path.join(work, "example.mjs"), "w", encoding="utf-8") as f:
                f.write("\n".join(example.block) + "\n")
            for name in example.setup:
                subprocess.run(["sh", "-c", name], cwd=work, env=env, check=True)
            argv = ["sh", "-c", "node example.mjs; printf '\\036%d\\037' $?"]
            steps, setups = [("node example.mjs", [])], 0
        else:
            argv = [example.shell or "sh", "-c", script_of(example)]
            steps, setups = example.steps(), len(example.setup)
        runner = run_on_terminal if example.terminal else run_on_pipe
        output = runner(argv, work, env)
        return compare(example, steps, setups, output) + check_leaves(example, work, env)
    except subprocess.TimeoutExpired:
        return ["did not end within %d s" % TIME_LIMIT]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def compare(example, steps, setups, output):
    pieces = MARK.split(output)
    printed, codes = pieces[0::2], [int(code) for code in pieces[1::2]]
    if len(codes) != setups + len(steps):
        return ["the shell ended after %d of %d commands; it printed:\n%s" % (
            len(codes), setups + len(steps), output.decode("utf-8", "replace"))]
    problems = []
    for n in range(setups):
        if codes[n] != 0 or printed[n]:
            problems.append("setup %r: exit %d, printed %r" % (example.setup[n], codes[n], printed[n]))
    for (command, lines), want_code, got_code, got in zip(steps, example.exits(), codes[setups:], printed[setups:]):
        if got_code != want_code:
            problems.append("%s\n  exit status %d, not %d; it printed:\n%s" % (
                command, got_code, want_code, got.decode("utf-8", "replace")))
        if example.output is not None:
            continue
        want = "".join(line + "\n" for line in lines).encode("utf-8")
        got = shown(got, example)
        if got != want:
            problems.append("%s\n%s" % (command, show_difference(want, got)))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--web", action="store_true")
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()
    bin_dir, source_dir = os.path.abspath(args.bin), os.path.abspath(args.source)
    passed = failed = 0
    for document in args.documents:
        try:
            examples = marks.examples_of(os.path.join(source_dir, document))
        except marks.MarkingError as error:
            print("FAIL %s: %s" % (document, error))
            failed += 1
            continue
        for example in examples:
            label = "%s:%d %s" % (document, example.line, example.title)
            if example.not_run is not None:
                print("not run  %s (%s)" % (label, example.not_run))
                continue
            if (example.build == "web") != args.web:
                if example.build == "web":
                    print("not run  %s (needs the WebAssembly build)" % label)
                continue
            started = time.monotonic()
            try:
                problems = run_example(example, bin_dir, source_dir)
            except marks.MarkingError as error:
                problems = [str(error)]
            took = time.monotonic() - started
            if problems:
                failed += 1
                print("FAIL %s\n  %s" % (label, "\n  ".join(p.replace("\n", "\n  ") for p in problems)))
            else:
                passed += 1
                note = " (output not compared: %s)" % example.output if example.output else ""
                print("ok   %s%s [%.1f s]" % (label, note, took))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
