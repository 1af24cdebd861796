#!/usr/bin/env python3
"""Runs process-case tables (see cases.py) against the built programs."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases as table  # noqa: E402


def list_files(root):
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames:
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, root)
            if os.path.islink(full) or not os.path.isfile(full):
                continue
            with open(full, "rb") as f:
                found[rel] = f.read()
    return found


def prepare(work, case):
    for path, content in case.get("files", {}).items():
        name = table.to_name(path, case)
        full = os.path.join(work, name)
        if path.endswith("/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(table.to_bytes(content))
    for path in case.get("fifos", []):
        os.mkfifo(os.path.join(work, table.to_name(path, case)))
    for command in case.get("setup", []):
        subprocess.run(command, shell=True, cwd=work, check=True)
    for path, mode in case.get("mode", {}).items():
        os.chmod(os.path.join(work, table.to_name(path, case)), int(mode, 8))


def environment(case, locale):
    """The program's environment: the run's own, under the case's or the
    run's locale where one is given (as LC_CTYPE, so that the shell's own
    LC_ALL below stays the shell's)."""
    env = dict(os.environ)
    locale = case.get("locale", locale)
    if locale:
        env.pop("LC_ALL", None)
        env["LC_CTYPE"] = locale
    return env


def run_program(bin_dir, work, case, locale=None):
    """Runs the case's command in `work`; gives stdout, stderr and the exit code."""
    program = os.path.join(os.path.abspath(bin_dir), case["program"]).encode()
    words = [table.to_name(word, case) for word in case.get("args", [])]
    argv = [program] + words
    if case.get("shell_words"):
        # The shell sorts its globs by bytes; LC_ALL is not passed on to the program.
        argv = [b"sh", b"-c", b'LC_ALL=C; exec "$0" ' + b" ".join(words), program]
    stdin = subprocess.DEVNULL
    stdin_data = None
    if "stdin_path" in case:
        stdin = os.open(os.path.join(work, table.to_name(case["stdin_path"], case)), os.O_RDONLY)
    elif "stdin" in case:
        stdin = subprocess.PIPE
        stdin_data = table.to_bytes(case["stdin"])
    stdout = subprocess.PIPE
    if "stdout_path" in case:
        stdout = open(os.path.join(work, table.to_name(case["stdout_path"], case)), "wb")
    proc = subprocess.Popen(argv, cwd=work, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                            env=environment(case, locale))
    out, err = proc.communicate(stdin_data, timeout=60)
    if isinstance(stdin, int) and stdin >= 0:
        os.close(stdin)
    if hasattr(stdout, "close"):
        stdout.close()
    return out, err, proc.returncode


def outcome_problems(work, case, expected, out, err, code):
    """What differs from `expected` (the case, or its "again") after a run."""
    problems = table.stream_problems(expected, out, err, code)
    problems += table.file_problems(expected, list_files(work), lambda path: table.to_name(path, case))
    for path in expected.get("absent", []):
        if os.path.lexists(os.path.join(work, table.to_name(path, case))):
            problems.append("file %s should not exist" % path)
    return problems


def run_case(bin_dir, case, locale=None):
    problems = []
    work = tempfile.mkdtemp(prefix="case-").encode()
    try:
        prepare(work, case)
        out, err, code = run_program(bin_dir, work, case, locale)
        problems += outcome_problems(work, case, case, out, err, code)
        for path, mode in case.get("expect_mode", {}).items():
            got = os.stat(os.path.join(work, table.to_name(path, case))).st_mode & 0o7777
            if got != int(mode, 8):
                problems.append("mode of %s: want %s, got %o" % (path, mode, got))
        if "again" in case:
            out, err, code = run_program(bin_dir, work, case, locale)
            problems += ["again: " + p for p in outcome_problems(work, case, case["again"], out, err, code)]
    finally:
        subprocess.run(["chmod", "-R", "u+rwx", work])
        shutil.rmtree(work, ignore_errors=True)
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding the built programs")
    parser.add_argument("--only", help="run the cases whose name holds this text")
    parser.add_argument("--locale", help="the locale the programs run under, where a case names none")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    passed = failed = 0
    for path in args.files:
        for case in table.load(path):
            if args.only and args.only not in case["name"]:
                continue
            if case.get("skip_as_root") and os.geteuid() == 0:
                print("skip  %s (%s)" % (case["name"], case["skip_as_root"]))
                continue
            problems = run_case(args.bin, case, args.locale)
            if problems:
                failed += 1
                print("FAIL  %s: %s" % (os.path.basename(path), case["name"]))
                for p in problems:
                    print("  " + p)
            else:
                passed += 1
                print("ok    %s" % case["name"])
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
