#!/usr/bin/env python3
"""Replays the process-case tables (tests/tools/cases.py) against wadro.wasm
and kadrix.wasm under Node, on the JavaScript host of the page (web/dos.mjs),
comparing bytes and exit codes as on Linux.

One Node process (node_cases.mjs) runs every case on a fresh in-memory disk
laid out from the case's files. Names go to it as text, which the host spells
in code page 932 as the page does for the names of the user's files; the
command line goes as the words joined by blanks, as it is typed into the page
(the host puts one blank in front, as the POSIX start-up does).

The host names files as the POSIX host does (lower-case and long host names,
aliases, hidden dot-files), so the cases marked posix_only for those run
here too. Skipped and counted, as by the DOSBox and Wine runners: the other
posix_only cases, shell setup, permission bits, standard output to a path and
standard input from a directory, none of which a page has.
"""

import argparse
import base64
import collections
import glob
import json
import os
import queue
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import cases as table  # noqa: E402

# The posix_only reasons that are about naming, which this host shares.
SHARED_WITH_POSIX = {"lower-case host names", "alias spelling", "dot-files are hidden"}
SECONDS_PER_CASE = 60


def skip_reason(case):
    if case["program"] not in ("wadro", "kadrix"):
        return "a program the page does not have"
    if case.get("posix_only") and case["posix_only"] not in SHARED_WITH_POSIX:
        return "posix only: " + case["posix_only"]
    if case.get("setup"):
        return "shell setup"
    if case.get("mode") or case.get("expect_mode") or case.get("skip_as_root"):
        return "permission bits"
    if "stdout_path" in case:
        return "standard output to a path"
    if "stdin_path" in case and case["stdin_path"].rstrip("/") + "/" in case.get("files", {}):
        return "standard input from a directory"
    return None


def request(case):
    files = []
    for path, content in case.get("files", {}).items():
        if path.endswith("/"):
            files.append({"path": path.rstrip("/"), "directory": True})
        else:
            files.append({"path": path, "bytes": base64.b64encode(table.to_bytes(content)).decode("ascii")})
    out = {"program": case["program"], "commandLine": " ".join(case.get("args", [])), "files": files}
    if "stdin_path" in case:
        out["stdinPath"] = case["stdin_path"]
    elif "stdin" in case:
        out["stdin"] = base64.b64encode(table.to_bytes(case["stdin"])).decode("ascii")
    return out


def judge(case, reply):
    if "error" in reply:
        return ["the host failed: " + reply["error"]]
    out = base64.b64decode(reply["stdout"])
    err = base64.b64decode(reply["stderr"])
    problems = table.stream_problems(case, out, err, reply["exit"])
    files = {bytes.fromhex(f["path"]): base64.b64decode(f["bytes"]) for f in reply["files"]}
    problems += table.file_problems(case, files, table.to_name)
    directories = {bytes.fromhex(d) for d in reply["directories"]}
    for path in case.get("absent", []):
        name = table.to_name(path)
        if name in files or name in directories:
            problems.append("file %s should not exist" % path)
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


def case_files(paths):
    found = []
    for path in paths:
        found += sorted(glob.glob(os.path.join(path, "*.json"))) if os.path.isdir(path) else [path]
    return found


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
        for path in case_files(args.paths):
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
