#!/usr/bin/env python3
"""The programs' output on a terminal, through real pseudo-terminals.

Under a UTF-8 locale what the programs write to standard output and standard
error while it is a terminal arrives as UTF-8: their code page 932 text
converted, and a double-byte character that two writes cut still whole.
Under the C locale, and through a pipe under either locale, every byte comes
as the programs wrote it. The terminals are raw, so that the bytes pass
their line discipline unchanged.
"""

import argparse
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import threading
import tty

HELP_BYTES = 1271  # the help text in code page 932


def read_all(fd, into):
    chunks = []
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: every writer of the terminal has gone
            break
        if not chunk:
            break
        chunks.append(chunk)
    into.append(b"".join(chunks))


def run(bin_dir, program, args, locale, terminals, work):
    """Runs the program in `work` under `locale` with the streams named in
    `terminals` ("stdout", "stderr") on terminals of their own and the others
    on pipes; gives what each stream received, and the exit code."""
    ends = {}
    for stream in ("stdout", "stderr"):
        if stream in terminals:
            controller, terminal = pty.openpty()
            tty.setraw(terminal)
            ends[stream] = (controller, terminal)
        else:
            reader, writer = os.pipe()
            ends[stream] = (reader, writer)
    env = dict(os.environ)
    env.pop("LC_ALL", None)
    env["LC_CTYPE"] = locale
    argv = [os.path.join(os.path.abspath(bin_dir), program).encode()] + [a.encode() for a in args]
    proc = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=ends["stdout"][1], stderr=ends["stderr"][1])
    received = {}
    readers = []
    for stream, (ours, theirs) in ends.items():
        os.close(theirs)
        received[stream] = []
        readers.append(threading.Thread(target=read_all, args=(ours, received[stream])))
        readers[-1].start()
    code = proc.wait(timeout=60)
    for reader in readers:
        reader.join(timeout=60)
    for ours, _ in ends.values():
        os.close(ours)
    return {stream: got[0] for stream, got in received.items()}, code


def shown(cp932):
    """Code page 932 text as a UTF-8 terminal should show it."""
    return cp932.decode("cp932").encode("utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding the built programs")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="terminal-")
    try:
        # A text cut inside a character between two files, each written as it is read.
        with open(os.path.join(work, "A.TXT"), "wb") as f:
            f.write(b"x" + "あ".encode("cp932")[:1])
        with open(os.path.join(work, "B.TXT"), "wb") as f:
            f.write("あ".encode("cp932")[1:] + "y表\n".encode("cp932"))
        with open(os.path.join(work, "NUL.TXT"), "wb") as f:
            f.write(b"a\0b\n")
        help_text, _ = run(args.bin, "wadro", ["-?"], "C", (), work)
        help_text = help_text["stdout"]
        not_found = "'無い.txt'が見つからない\r\n".encode("cp932")
        warning = "NUL.TXT     1 : 行中に文字コード 0 がある\a\r\n".encode("cp932")
        cases = [
            # what, program, args, locale, streams on terminals, stdout, stderr, exit
            ("the help on a UTF-8 terminal", "wadro", ["-?"], "C.UTF-8", ("stdout",), shown(help_text), b"", 0),
            ("the help on a terminal under C", "wadro", ["-?"], "C", ("stdout",), help_text, b"", 0),
            ("the help through a pipe under a UTF-8 locale", "wadro", ["-?"], "C.UTF-8", (), help_text, b"", 0),
            ("a not-found message on a UTF-8 terminal", "wadro", ["無い.txt"], "C.UTF-8", ("stdout", "stderr"),
             shown(not_found), b"", 1),
            ("a not-found message through a pipe", "wadro", ["無い.txt"], "C.UTF-8", (), not_found, b"", 1),
            ("the line counter's not-found message on a UTF-8 terminal", "kadrix", ["無い.txt"], "C.UTF-8",
             ("stdout",), shown("ファイル".encode("cp932") + not_found), b"", 1),
            ("a line warning on a UTF-8 terminal, the text on a pipe", "wadro", ["-m", "NUL.TXT"], "C.UTF-8",
             ("stderr",), b"a\0b\r\n", shown(warning), 0),
            ("a character cut between two writes reaches the terminal whole", "wadro", ["A.TXT", "B.TXT"],
             "C.UTF-8", ("stdout",), "xあy表\r\n".encode("utf-8"), b"", 0),
            ("the same cut text through a pipe", "wadro", ["A.TXT", "B.TXT"], "C.UTF-8", (),
             "xあy表\r\n".encode("cp932"), b"", 0),
        ]
        failed = 0
        if len(help_text) != HELP_BYTES:
            print("FAIL  the help through a pipe is %d bytes, not %d" % (len(help_text), HELP_BYTES))
            failed += 1
        for what, program, words, locale, terminals, want_out, want_err, want_code in cases:
            got, code = run(args.bin, program, words, locale, terminals, work)
            problems = []
            for stream, want in (("stdout", want_out), ("stderr", want_err)):
                if got[stream] != want:
                    problems.append("%s:\n    want %r\n    got  %r" % (stream, want, got[stream]))
            if code != want_code:
                problems.append("exit code: want %d, got %d" % (want_code, code))
            if problems:
                failed += 1
                print("FAIL  %s" % what)
                for p in problems:
                    print("  " + p)
            else:
                print("ok    %s" % what)
        print("%d passed, %d failed" % (len(cases) + 1 - failed, failed))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
