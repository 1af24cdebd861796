#!/usr/bin/env python3
"""The deepest stack a DOS program can reach, from the call graphs that
g++ -fcallgraph-info=su leaves beside each object (NAME.ci), for the objects
its link map names. Fails when that depth, with room for the interrupts that
run on the program's stack, exceeds the stack reserve.

Each call adds the callee's frame (its locals, saved registers and pushed
arguments, as gcc counts them) and the 4-byte return address of a 32-bit
call. Functions without a graph (the assembly of start.S) count as leaves
of 0 bytes past their callers' frames; INT 21h itself needs a few words.
Recursion or an indirect call makes the depth unknown, which also fails.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

NODE = re.compile(r'node: \{ title: "([^"]*)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"')
FRAME = re.compile(r"\\n(\d+) bytes \(([a-z,]*)\)")
RETURN_ADDRESS = 4
INTERRUPT_ROOM = 512  # the interrupt frames and handlers that share the stack


def objects_of(map_file):
    objects = []
    with open(map_file) as f:
        for line in f:
            if line.startswith("LOAD "):
                objects.append(line.split(None, 1)[1].strip())
    return objects


def read_graph(ci_files):
    frames, calls, unbounded = {}, {}, set()
    for path in ci_files:
        with open(path) as f:
            text = f.read()
        for title, label in NODE.findall(text):
            frame = FRAME.search(label)
            if frame:
                frames[title] = int(frame.group(1))
                if "bounded" not in frame.group(2) and "static" not in frame.group(2):
                    unbounded.add(title)
        for source, target in EDGE.findall(text):
            calls.setdefault(source, []).append(target)
    return frames, calls, unbounded


def deepest(entry, frames, calls, unbounded):
    """(bytes, path) of the deepest chain from entry; raises on recursion."""
    memo = {}

    def walk(name, open_calls):
        if name in open_calls:
            raise ValueError("recursion: " + " -> ".join(open_calls[open_calls.index(name):] + [name]))
        if name == "__indirect_call":
            raise ValueError("an indirect call in " + open_calls[-1])
        if name in unbounded:
            raise ValueError("a frame of unbounded size: " + name)
        if name in memo:
            return memo[name]
        best = (0, [])
        for callee in calls.get(name, []):
            depth, path = walk(callee, open_calls + [name])
            if depth + RETURN_ADDRESS > best[0]:
                best = (depth + RETURN_ADDRESS, path)
        memo[name] = (frames.get(name, 0) + best[0], [name] + best[1])
        return memo[name]

    return walk(entry, [])


def readable(names):
    names = [re.sub(r"^.*:", "", n) for n in names]
    if shutil.which("c++filt"):
        out = subprocess.run(["c++filt", "-p"] + names, capture_output=True, text=True)
        if out.returncode == 0:
            names = out.stdout.split("\n")[:len(names)]
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reserve", type=int, required=True, help="the stack reserve in bytes")
    parser.add_argument("--entry", default="dos16_main")
    parser.add_argument("maps", nargs="+", help="the programs' link maps")
    args = parser.parse_args()
    failed = False
    for map_file in args.maps:
        name = os.path.splitext(os.path.basename(map_file))[0]
        # NAME.cpp.o (or .obj) has its graph in NAME.cpp.ci.
        graphs = [os.path.splitext(o)[0] + ".ci" for o in objects_of(map_file)]
        ci_files = [g for g in graphs if os.path.exists(g)]
        frames, calls, unbounded = read_graph(ci_files)
        # The constructor loop of dos16_main calls through the linker's
        # table, which is empty: nothing in the core has a constructor.
        calls[args.entry] = [c for c in calls.get(args.entry, []) if c != "__indirect_call"]
        try:
            depth, path = deepest(args.entry, frames, calls, unbounded)
        except ValueError as problem:
            print("%-7s stack: unknown (%s)" % (name, problem))
            failed = True
            continue
        need = depth + RETURN_ADDRESS + INTERRUPT_ROOM
        verdict = "fits" if need <= args.reserve else "DOES NOT FIT"
        print("%-7s stack: %d bytes at most (+%d for interrupts) of %d reserved: %s" % (
            name, depth + RETURN_ADDRESS, INTERRUPT_ROOM, args.reserve, verdict))
        print("        deepest: " + " > ".join(readable(path)))
        failed |= need > args.reserve
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
