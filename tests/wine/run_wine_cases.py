#!/usr/bin/env python3
"""Replays the process-case tables (see tests/tools/cases.py) against wadro.exe
and kadrix.exe under Wine, comparing bytes and exit codes as on Linux.

The command line reaches the program the way a DOS shell hands it over: the
program's name, then the words joined by single spaces behind one space, byte
for byte, which is the tail that the POSIX start-up builds from argv. Run
directly, Wine would quote words holding blanks or quotes again, which DOS
never does; cmd passes the line as typed but acts on its own characters and
now and then fails to start a program under load. So a small launcher of
ours, run_with_tail.exe (built beside the programs), gets the tail in
hexadecimal and starts the program with exactly that line.

Cases that hold only on the POSIX host are skipped and counted: those marked
posix_only, and those that use what Wine cannot give the same way (shell
setup, permission bits, standard output to a path, standard input from a
directory, host names that are not 8.3, which Wine gives short names of its
own; an 8.3 name in any case has none, and gets its DOS name as on the POSIX
host). A case's FIFOs ("fifos") are made in the work directory, where Wine
sees them as the POSIX host does.

Windows names are case-insensitive: file names afterwards are compared with
their ASCII letters folded, contents exactly, except in tables that ask for
"exact_names" (the host keeps the spelling of the names it replaces, as the
POSIX host does) and in cases that lay out names alike but for case, which
Wine shows side by side from a Linux directory. A case of such a table may
plant symbolic links ("links": {path: target}), which Wine shows as plain
files.

File names in the tables are code page 932; Wine with a Japanese UTF-8 locale
shows UTF-8 host names to the program as code page 932, so names are created
and read back in UTF-8.
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import cases as table  # noqa: E402

LOCALE = "ja_JP.UTF-8"
# Wine's loader reserves its address ranges before the program is loaded; with
# address-space randomisation on, that fails now and then when many programs
# start at once (CreateProcess then gives error 1359, or a program ends with 1
# before it ran). Without randomisation it has not failed here.
WINE = (["setarch", "-R"] if shutil.which("setarch") else []) + ["wine"]
EXE = {"wadro": "wadro.exe", "kadrix": "kadrix.exe"}
LAUNCHER = "run_with_tail.exe"


def host_name(dos_name):
    """The UTF-8 host spelling of a code page 932 name."""
    return dos_name.decode("cp932").encode("utf-8")


def dos_name(host):
    try:
        return host.decode("utf-8").encode("cp932")
    except (UnicodeDecodeError, UnicodeEncodeError):
        return host


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def is_8_3(component):
    """An 8.3 name in any case: one that Wine gives no short name of its own."""
    raw = table.to_name(component)
    parts = raw.split(b".")
    if len(parts) > 2 or not parts[0] or (len(parts) == 2 and not parts[1]):
        return False
    for part, limit in zip(parts, (8, 3)):
        if len(part) > limit:
            return False
        i = 0
        while i < len(part):
            b = part[i]
            if is_lead(b):
                i += 2
                continue
            if b <= 0x20 or b == 0x7F or chr(b) in '"*+,/:;<=>?[\\]|':
                return False
            i += 1
    return True


def given_paths(case):
    """The host names a case lays out; the names that the program creates are
    its own spelling and must come out alike."""
    paths = list(case.get("files", {}))
    if "stdin_path" in case:
        paths.append(case["stdin_path"])
    return paths


def skip_reason(case, for_wine):
    """Why a case cannot hold here, or None. Tables written for this host
    ("host": "wine") lay out host names as Wine shows them, and a mode there
    sets the read-only attribute (no write bits)."""
    if case.get("posix_only"):
        return "posix only: " + case["posix_only"]
    if case.get("skip_as_root") and os.geteuid() == 0:
        return "not for root: " + case["skip_as_root"]
    if case.get("setup"):
        return "shell setup"
    if case.get("expect_mode") or (case.get("mode") and not for_wine):
        return "permission bits"
    if "stdout_path" in case:
        return "standard output to a path"
    if "stdin_path" in case and case["stdin_path"].rstrip("/") + "/" in case.get("files", {}):
        return "standard input from a directory"
    for path in given_paths(case) if not for_wine else []:
        if not all(is_8_3(c) for c in path.rstrip("/").split("/")):
            return "host name not 8.3"
    return None


def has_names_alike_but_for_case(case):
    names = [table.to_name(path.rstrip("/")) for path in given_paths(case)]
    return len(set(folded(n) for n in names)) < len(names)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def dos_tail(words):
    """What a DOS shell puts behind the program name for these words."""
    return b"".join(b" " + table.to_name(word) for word in words)


def folded(name):
    """A name with its ASCII letters upper-cased, double-byte characters kept."""
    out = bytearray()
    i = 0
    while i < len(name):
        b = name[i]
        if is_lead(b) and i + 1 < len(name):
            out += name[i:i + 2]
            i += 2
            continue
        out.append(b - 0x20 if ord("a") <= b <= ord("z") else b)
        i += 1
    return bytes(out)


def list_files(root, exact=False):
    found = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames:
            full = os.path.join(dirpath, name)
            if os.path.islink(full) or not os.path.isfile(full):
                continue
            rel = os.path.relpath(full, root)
            key = dos_name(rel) if exact else folded(dos_name(rel))
            while key in found:  # names alike but for case: never equal to what a case wants
                key += b" (again)"
            with open(full, "rb") as f:
                found[key] = f.read()
    return found


def prepare(work, case):
    for path, content in case.get("files", {}).items():
        full = os.path.join(work, host_name(table.to_name(path)))
        if path.endswith("/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(table.to_bytes(content))
    for path in case.get("fifos", []):
        os.mkfifo(os.path.join(work, host_name(table.to_name(path))))
    for path, mode in case.get("mode", {}).items():
        os.chmod(os.path.join(work, host_name(table.to_name(path))), int(mode, 8))
    for path, target in case.get("links", {}).items():
        os.symlink(host_name(table.to_name(target)), os.path.join(work, host_name(table.to_name(path))))


def run_program(bin_dir, env, work, case):
    stdin = None
    try:
        stdin_data = None
        if "stdin_path" in case:
            stdin = open(os.path.join(work, host_name(table.to_name(case["stdin_path"]))), "rb")
        elif "stdin" in case:
            stdin_data = table.to_bytes(case["stdin"])
        command = WINE + [os.path.join(bin_dir, LAUNCHER), windows_path(os.path.join(bin_dir, EXE[case["program"]])),
                   dos_tail(case.get("args", [])).hex()]
        return subprocess.run(command, cwd=work, env=env, input=stdin_data,
                              stdin=stdin if stdin else (None if stdin_data is not None else subprocess.DEVNULL),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    finally:
        if stdin:
            stdin.close()


def outcome_problems(work, expected, proc, exact):
    """What differs from `expected` (the case, or its "again") after a run."""
    problems = table.stream_problems(expected, proc.stdout, proc.stderr, proc.returncode)
    files = list_files(work, exact)
    key = table.to_name if exact else lambda path: folded(table.to_name(path))
    problems += table.file_problems(expected, files, key)
    for path in expected.get("absent", []):
        name = table.to_name(path)
        if key(path) in files or os.path.lexists(os.path.join(work, host_name(name))):
            problems.append("file %s should not exist" % path)
    return problems


def run_case(bin_dir, env, case):
    problems = []
    work = tempfile.mkdtemp(prefix="wine-case-").encode()
    exact = case.get("exact_names", False) or has_names_alike_but_for_case(case)
    try:
        prepare(work, case)
        problems += outcome_problems(work, case, run_program(bin_dir, env, work, case), exact)
        if "again" in case:
            proc = run_program(bin_dir, env, work, case)
            problems += ["again: " + p for p in outcome_problems(work, case["again"], proc, exact)]
    except subprocess.TimeoutExpired:
        problems.append("no end within 60 s")
    finally:
        subprocess.run(["chmod", "-R", "u+rwx", work])
        shutil.rmtree(work, ignore_errors=True)
    return problems


def wine_env(prefix):
    env = dict(os.environ)
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "LANG": LOCALE, "LC_ALL": LOCALE,
                "WINEDLLOVERRIDES": "mscoree,mshtml="})
    env.pop("DISPLAY", None)
    return env


def make_prefix(prefix, env):
    """A fresh prefix: Wine writes its registry and folders once, then waits."""
    subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, check=True)


def locale_ready():
    out = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout.split()
    return any(name.lower().replace("-", "") == "ja_jp.utf8" for name in out)



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding wadro.exe and kadrix.exe")
    parser.add_argument("--prefix", help="a Wine prefix to use; by default a fresh one is made and removed")
    parser.add_argument("--jobs", type=int, default=min(12, 2 * (os.cpu_count() or 2)))
    parser.add_argument("--only", help="run the cases whose name holds this text")
    parser.add_argument("paths", nargs="+", help="case files, or directories of them")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)

    for exe in list(EXE.values()) + [LAUNCHER]:
        if not os.path.isfile(os.path.join(args.bin, exe)):
            sys.exit("no %s in %s" % (exe, args.bin))
    if not locale_ready():
        sys.exit("the locale %s is missing (localedef -i ja_JP -f UTF-8 %s)" % (LOCALE, LOCALE))

    own_prefix = args.prefix is None
    prefix = tempfile.mkdtemp(prefix="wine-prefix-") if own_prefix else os.path.abspath(args.prefix)
    env = wine_env(prefix)
    selected, skipped = [], []
    for path in table.case_files(args.paths):
        with open(path, encoding="utf-8") as f:
            about = json.load(f)
        for_wine = about.get("host") == "wine"
        for case in table.load(path):
            if args.only and args.only not in case["name"]:
                continue
            case.setdefault("exact_names", about.get("exact_names", False))
            reason = skip_reason(case, for_wine)
            if reason:
                skipped.append((case["name"], reason))
            else:
                selected.append((os.path.basename(path), case))

    started_server = False
    try:
        if own_prefix or not os.path.exists(os.path.join(prefix, "system.reg")):
            make_prefix(prefix, env)
        # One server for the whole run, so that every start is quick; one that
        # was running already (exit code 2) is left running.
        started_server = subprocess.run(["wineserver", "-p"], env=env).returncode == 0
        # The first program of a server's life starts Wine's device services,
        # which inherit its standard handles and outlive it: a case's pipes would
        # stay open. So one first start with no pipes.
        subprocess.run(WINE + ["cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda item: run_case(args.bin, env, item[1]), selected))
    finally:
        if started_server:
            subprocess.run(["wineserver", "-k"], env=env)
        if own_prefix:
            shutil.rmtree(prefix, ignore_errors=True)

    passed = failed = 0
    for (file_name, case), problems in zip(selected, results):
        if problems:
            failed += 1
            print("FAIL  %s: %s" % (file_name, case["name"]))
            for p in problems:
                print("  " + p)
        else:
            passed += 1
            print("ok    %s" % case["name"])
    for name, reason in skipped:
        print("skip  %s (%s)" % (name, reason))
    print()
    print("%d cases run, %d passed, %d skipped" % (len(selected), passed, len(skipped)))
    reasons = {}
    for _, reason in skipped:
        reasons[reason] = reasons.get(reason, 0) + 1
    for reason, count in sorted(reasons.items(), key=lambda item: (-item[1], item[0])):
        print("  skipped %3d  %s" % (count, reason))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
