#!/usr/bin/env python3
"""Replays the process-case tables (tests/tools/cases.py) against wadro.wasm
and kadrix.wasm under Node, on the JavaScript host of the page (web/dos.mjs),
comparing bytes and exit codes as on Linux.

One Node process (node_cases.mjs) runs every case on a fresh in-memory disk
laid out from the case's files. Names go to it as text, which the host spells
in code page 932 as the page does for the names of the user's files; the
argument words go as their bytes, from which the program's layer builds the
command tail as the POSIX start-up does (host paths of files turned into DOS
paths). A case that sets up its directory by shell commands ("setup"), or
gives its words to the shell ("shell_words"), is laid out first in a scratch
directory, where the commands run and sh expands the words as for the Linux
runner; the disk then holds what that directory holds. A case with "again"
runs twice on one disk, the second run judged by what "again" says.

The host's names meet the DOS layer as the POSIX host's do (one case, dot-files
hidden, host names on the command line turned into DOS paths), so the cases
marked posix_only for lower-case and long host names, names alike but for
case, aliases and hidden dot-files run here too.
Skipped and counted, as by the DOSBox and Wine runners: the other posix_only
cases (a FIFO or a link, which such a setup would make, among them), cases
with FIFOs of their own ("fifos"), permission bits, standard output to a path
and standard input from a directory, none of which a page has.
"""

import argparse
import base64
import collections
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import cases as table  # noqa: E402

# The posix_only reasons that are about naming, which this host shares.
SHARED_WITH_POSIX = {"lower-case host names", "alias spelling", "dot-files are hidden", "names alike but for case",
                     "a POSIX shell's glob"}
SECONDS_PER_CASE = 60


def skip_reason(case):
    if case["program"] not in ("wadro", "kadrix"):
        return "a program the page does not have"
    if case.get("posix_only") and case["posix_only"] not in SHARED_WITH_POSIX:
        return "posix only: " + case["posix_only"]
    if case.get("fifos"):
        return "a FIFO"
    if case.get("mode") or case.get("expect_mode") or case.get("skip_as_root"):
        return "permission bits"
    if "stdout_path" in case:
        return "standard output to a path"
    if "stdin_path" in case and case["stdin_path"].rstrip("/") + "/" in case.get("files", {}):
        return "standard input from a directory"
    return None


def given_layout(case):
    """The case's files as (path, bytes), bytes None for a directory."""
    return [(path.rstrip("/"), None if path.endswith("/") else table.to_bytes(content))
            for path, content in case.get("files", {}).items()]


def shell_layout(case, words):
    """For a case whose directory is set up by shell commands, or whose words
    go through the shell: what a scratch directory laid out from the case
    holds once those commands ran, and the words as sh expands them there,
    unquoted (its globs sorted by bytes, as for the Linux runner)."""
    work = tempfile.mkdtemp(prefix="node-case-").encode()
    try:
        for path, content in given_layout(case):
            full = os.path.join(work, table.to_name(path))
            if content is None:
                os.makedirs(full, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(content)
        for command in case.get("setup", []):
            subprocess.run(command, shell=True, cwd=work, check=True)
        if case.get("shell_words") and words:
            script = b'LC_ALL=C; printf "%s\\0" ' + b" ".join(words)
            out = subprocess.run([b"sh", b"-c", script], cwd=work, stdout=subprocess.PIPE, check=True).stdout
            words = out.split(b"\0")[:-1]
        layout = []
        for dirpath, dirnames, filenames in os.walk(work):
            for name in dirnames + filenames:
                full = os.path.join(dirpath, name)
                path = os.path.relpath(full, work).decode("cp932")
                if os.path.isdir(full):
                    layout.append((path, None))
                elif os.path.isfile(full) and not os.path.islink(full):  # never a FIFO the disk cannot hold
                    with open(full, "rb") as f:
                        layout.append((path, f.read()))
        return layout, words
    finally:
        shutil.rmtree(work, ignore_errors=True)


def request(case):
    words = [table.to_name(word) for word in case.get("args", [])]
    if case.get("setup") or case.get("shell_words"):
        layout, words = shell_layout(case, words)
    else:
        layout = given_layout(case)
    files = [{"path": path, "directory": True} if content is None else
             {"path": path, "bytes": base64.b64encode(content).decode("ascii")} for path, content in layout]
    out = {"program": case["program"], "words": [w.hex() for w in words], "files": files,
           "runs": 2 if "again" in case else 1}
    if "stdin_path" in case:
        out["stdinPath"] = case["stdin_path"]
    elif "stdin" in case:
        out["stdin"] = base64.b64encode(table.to_bytes(case["stdin"])).decode("ascii")
    return out


def outcome_problems(expected, run):
    """What differs from `expected` (the case, or its "again") after a run."""
    out = base64.b64decode(run["stdout"])
    err = base64.b64decode(run["stderr"])
    problems = table.stream_problems(expected, out, err, run["exit"])
    files = {bytes.fromhex(f["path"]): base64.b64decode(f["bytes"]) for f in run["files"]}
    problems += table.file_problems(expected, files, table.to_name)
    directories = {bytes.fromhex(d) for d in run["directories"]}
    for path in expected.get("absent", []):
        name = table.to_name(path)
        if name in files or name in directories:
            problems.append("file %s should not exist" % path)
    return problems


def judge(case, reply):
    if "error" in reply:
        return ["the host failed: " + reply["error"]]
    problems = outcome_problems(case, reply["runs"][0])
    if "again" in case:
        problems += ["again: " + p for p in outcome_problems(case["again"], reply["runs"][1])]
    return problems


class Node:
    """The Node process that runs the cases, one at a time."""

    def __init__(self, node, bin_dir):
        self.proc = subprocess.Popen([node, os.path.join(HERE, "node_cases.mjs"), bin_dir],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def run(self, case):
        self.proc.stdin.write(json.dumps(request(case)) + "\n")
        self.proc.stdin.flush()
        line = self.lines.get(timeout=SECONDS_PER_CASE)
        if line is None:
            raise RuntimeError("Node ended early")
        return json.loads(line)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding wadro.wasm and kadrix.wasm")
    parser.add_argument("--node", default="node")
    parser.add_argument("--only", help="run the cases whose name holds this text")
    parser.add_argument("paths", nargs="+", help="case files, or directories of them")
    args = parser.parse_args()
    for name in ("wadro.wasm", "kadrix.wasm"):
        if not os.path.isfile(os.path.join(args.bin, name)):
            print("not built: %s in %s" % (name, args.bin))
            return 2

    passed = failed = 0
    skipped = collections.Counter()
    node = Node(args.node, os.path.abspath(args.bin))
    try:
        for path in table.case_files(args.paths):
            for case in table.load(path):
                if args.only and args.only not in case["name"]:
                    continue
                reason = skip_reason(case)
                if reason:
                    skipped[reason] += 1
                    print("skip  %s: %s (%s)" % (os.path.basename(path), case["name"], reason))
                    continue
                try:
                    problems = judge(case, node.run(case))
                except (queue.Empty, RuntimeError) as e:
                    problems = ["no answer: %s" % (e or "no end within %d s" % SECONDS_PER_CASE)]
                    node.proc.kill()
                    node = Node(args.node, os.path.abspath(args.bin))
                if problems:
                    failed += 1
                    print("FAIL  %s: %s" % (os.path.basename(path), case["name"]))
                    for p in problems:
                        print("  " + p)
                else:
                    passed += 1
                    print("ok    %s: %s" % (os.path.basename(path), case["name"]))
    finally:
        node.close()
    print("Node: %d cases ran, %d passed, %d failed, %d skipped" % (passed + failed, passed, failed,
                                                                    sum(skipped.values())))
    for reason, count in sorted(skipped.items(), key=lambda item: (-item[1], item[0])):
        print("  skipped %3d: %s" % (count, reason))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
