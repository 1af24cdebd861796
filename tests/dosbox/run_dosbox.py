#!/usr/bin/env python3
"""Runs the process-case tables (tests/tools/cases.py) against WADRO.COM and
KADRIX.COM inside DOSBox.

Every case gets its own directory W\n on drive C:; a batch file runs each
one through RUN.COM (harness.cpp), which ties standard input, output and error
to files, hands the program its command tail from a file and writes its exit
code down. RUN.COM's own files (D:\n.TL, .IN, .OUT, .ERR, .RC) are on drive D:,
so that no program takes its standard input for a file of the case, as none
would on Linux, where standard input comes through a pipe. A few sessions run side by side, each over a share of the cases.
The results are compared with what the case expects, just as the Linux runner
does.

The tail goes to the program as the POSIX layer builds it from the argument
words (a blank before each word), byte for byte: no DOS shell sees it, so none
can change quotes, blanks or percent signs in it.

DOS names have no letter case, and DOSBox gives every file it creates an
upper-case host name: the files found afterwards are compared by their DOS
names, folded to upper case. The files a case puts on the drive must already
be spelled as DOS shows them.

Cases that cannot mean the same on DOS are skipped and counted with the
reason: marked posix_only, shell setup, FIFOs, permission bits, standard output
to a path, standard input from a directory, host names that DOS would show
otherwise than the case spells them (anything but upper-case 8.3), and tails
longer than DOS holds.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import cases as table  # noqa: E402
from run_cases import list_files  # noqa: E402

PROGRAMS = {"wadro": "WADRO.COM", "kadrix": "KADRIX.COM", "dos_runtime_test": "RTEST.COM"}
TAIL_ROOM = 126  # bytes of a DOS command tail before its CR

# Characters a DOS name may hold besides letters and digits.
NAME_PUNCTUATION = set("!#$%&'()-@^_`{}~")


def is_dos_name(component):
    """An upper-case 8.3 name that DOS shows exactly as it is spelled."""
    base, dot, ext = component.partition(".")
    if not 1 <= len(base) <= 8 or len(ext) > 3 or (dot and not ext) or "." in ext:
        return False
    return all(c.isascii() and (c.isupper() or c.isdigit() or c in NAME_PUNCTUATION)
               for c in base + ext)


def is_dos_path(path):
    parts = path.rstrip("/").split("/")
    return all(is_dos_name(part) for part in parts)


def dos_name(path):
    """A case's path as DOS shows it: upper case (ASCII only, see skip_reason)."""
    return table.to_name(path).upper()


def command_tail(case):
    """The tail the POSIX layer builds for these words."""
    return b"".join(b" " + table.to_name(word) for word in case.get("args", []))


def skip_reason(case):
    if case.get("posix_only"):
        return "posix_only"
    if case["program"] not in PROGRAMS:
        return "a program DOS does not have"
    if case.get("setup"):
        return "shell setup"
    if case.get("fifos"):
        return "a FIFO"
    if case.get("mode") or case.get("expect_mode") or case.get("skip_as_root"):
        return "permission bits"
    if "stdout_path" in case:
        return "standard output to a path"
    files = case.get("files", {})
    if "stdin_path" in case:
        path = case["stdin_path"]
        if path in (".", "") or path.rstrip("/") + "/" in files:
            return "standard input from a directory"
        if path not in files:
            return "standard input from a file the case does not make"
    made = list(files) + ([case["stdin_path"]] if "stdin_path" in case else [])
    if not all(is_dos_path(path) for path in made):
        return "a host name that is not upper-case 8.3"
    found = list(case.get("after", {})) + list(case.get("after_some", {})) + list(case.get("absent", []))
    if not all(is_dos_path(path.upper()) for path in found):
        return "a name afterwards that is no 8.3 name"
    if len(command_tail(case)) > TAIL_ROOM:
        return "a command tail longer than DOS holds"
    return None


def prepare_case(root, number, case):
    """The case's directory C:\\W\\n with its files, and its D:\\n.TL and D:\\n.IN."""
    work = os.path.join(root, "c", "W", str(number))
    os.makedirs(work)
    for path, content in case.get("files", {}).items():
        full = os.path.join(work, path)  # an ASCII name: skip_reason saw to it
        if path.endswith("/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(table.to_bytes(content))
    base = os.path.join(root, "d", str(number))
    with open(base + ".TL", "wb") as f:
        f.write(command_tail(case))
    with open(base + ".IN", "wb") as f:
        f.write(table.to_bytes(case.get("stdin", "")) if "stdin_path" not in case else b"")
    return work


def batch_lines(number, case):
    program = "\\BIN\\" + PROGRAMS[case["program"]]
    run = "\\BIN\\RUN.COM D:\\%d %s" % (number, program)
    if "stdin_path" in case:
        run += " " + case["stdin_path"].replace("/", "\\")
    return ["cd \\W\\%d" % number, run]


def dosbox_session(dosbox, config, root, numbers, cases, timeout):
    """Runs the cases in one DOSBox; gives True when it ended by itself."""
    lines = ["@echo off"]
    for number in numbers:
        lines += batch_lines(number, cases[number])
    lines.append("cd \\")
    with open(os.path.join(root, "c", "CASES.BAT"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    command = [dosbox, "-conf", config, "-noconsole",
               "-c", "mount c \"%s\"" % os.path.join(root, "c"), "-c", "mount d \"%s\"" % os.path.join(root, "d"),
               "-c", "c:", "-c", "call CASES.BAT", "-c", "exit"]
    try:
        subprocess.run(command, env=env, cwd=root, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        return False


def read_outcome(root, number):
    base = os.path.join(root, "d", str(number))
    try:
        with open(base + ".RC", "rb") as f:
            rc = f.read().decode("ascii", "replace").strip()
    except FileNotFoundError:
        return None
    outputs = []
    for extension in (".OUT", ".ERR"):
        with open(base + extension, "rb") as f:
            outputs.append(f.read())
    return rc, outputs[0], outputs[1]


def judge(root, number, case, outcome):
    if outcome is None:
        return ["no result: the program hung or DOSBox stopped"]
    rc, out, err = outcome
    problems = []
    match = re.fullmatch(r"(\d+) (\d+)", rc)
    if not match:
        return ["RUN.COM could not run the program (%s)" % rc]
    how, code = int(match.group(1)), int(match.group(2))
    if how != 0:
        problems.append("ended abnormally (DOS termination type %d)" % how)
    problems += table.stream_problems(case, out, err, code)
    work = os.path.join(root, "c", "W", str(number)).encode()
    files = {}
    for name, content in list_files(work).items():
        if name.upper() in files:
            problems.append("two host files with the DOS name %s" % name.upper().decode())
        files[name.upper()] = content
    problems += table.file_problems(case, files, dos_name)
    for path in case.get("absent", []):
        if dos_name(path) in files or os.path.isdir(os.path.join(work, dos_name(path))):
            problems.append("file %s should not exist" % path)
    return problems


def run_shard(args, config, cases, numbers, keep_root):
    """Runs a share of the cases, a new session after any that hangs; gives
    {number: problems}."""
    root = tempfile.mkdtemp(prefix="dosbox-cases-")
    results = {}
    try:
        os.makedirs(os.path.join(root, "c", "BIN"))
        os.makedirs(os.path.join(root, "d"))
        for name in ["RUN.COM"] + sorted(set(PROGRAMS[cases[n]["program"]] for n in numbers)):
            shutil.copy(os.path.join(args.bin, name), os.path.join(root, "c", "BIN", name))
        for number in numbers:
            prepare_case(root, number, cases[number])
        pending = list(numbers)
        while pending:
            timeout = 20 + args.seconds_per_case * len(pending)
            ended = dosbox_session(args.dosbox, config, root, pending, cases, timeout)
            rest = []
            for i, number in enumerate(pending):
                outcome = read_outcome(root, number)
                if outcome is None:
                    # The first case without a result stopped the session;
                    # the ones behind it get another, unless the session
                    # ran nothing at all: then DOSBox itself is at fault.
                    results[number] = judge(root, number, cases[number], None)
                    if i > 0 or not ended:
                        rest = pending[i + 1:]
                    else:
                        for later in pending[i + 1:]:
                            results[later] = ["no result: DOSBox ran no case"]
                    break
                results[number] = judge(root, number, cases[number], outcome)
            pending = rest
    finally:
        if keep_root:
            print("kept the DOSBox drive of a share in %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    return results



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding WADRO.COM, KADRIX.COM and RUN.COM")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--config", default=os.path.join(HERE, "dosbox.conf"))
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1),
                        help="DOSBox sessions side by side")
    parser.add_argument("--seconds-per-case", type=float, default=1.0,
                        help="time a session may take per case before it counts as hung")
    parser.add_argument("--only", help="run the cases whose name holds this text")
    parser.add_argument("--keep", action="store_true", help="keep the DOSBox drives for a look")
    parser.add_argument("paths", nargs="+", help="case files, or directories of them")
    args = parser.parse_args()
    if shutil.which(args.dosbox) is None:
        print("DOSBox not found: %s" % args.dosbox)
        return 2

    cases, origin, skipped = [], [], collections.Counter()
    for path in table.case_files(args.paths):
        for case in table.load(path):
            if args.only and args.only not in case["name"]:
                continue
            reason = skip_reason(case)
            if reason:
                skipped[reason] += 1
                print("skip  %s: %s (%s)" % (os.path.basename(path), case["name"], reason))
                continue
            cases.append(case)
            origin.append(os.path.basename(path))

    missing = [name for name in ["RUN.COM"] + sorted(set(PROGRAMS[c["program"]] for c in cases))
               if not os.path.isfile(os.path.join(args.bin, name))]
    if missing:
        print("not built: %s in %s" % (", ".join(missing), args.bin))
        return 2

    numbers = list(range(len(cases)))
    jobs = max(1, min(args.jobs, len(numbers)))
    shares = [numbers[i::jobs] for i in range(jobs)] if numbers else []
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for share_results in pool.map(lambda share: run_shard(args, args.config, cases, share, args.keep), shares):
            results.update(share_results)

    passed = failed = 0
    for number in numbers:
        problems = results[number]
        if problems:
            failed += 1
            print("FAIL  %s: %s" % (origin[number], cases[number]["name"]))
            for p in problems:
                print("  " + p)
        else:
            passed += 1
            print("ok    %s: %s" % (origin[number], cases[number]["name"]))
    print("DOSBox: %d cases ran, %d passed, %d failed, %d skipped" % (len(numbers), passed, failed,
                                                                      sum(skipped.values())))
    for reason, count in sorted(skipped.items(), key=lambda item: (-item[1], item[0])):
        print("  skipped %3d: %s" % (count, reason))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
