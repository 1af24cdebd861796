#!/usr/bin/env python3
"""In-place rewrites at the same time, on a real directory.

- A run whose input another program holds locked is refused with the open
  message and exit code 1, and changes nothing on disk: not the input, not an
  old backup, not a stale temporary file. Once the lock is free, the same run
  rewrites the file and the stale temporary file goes.
- Two runs of `wadro -o -n A.TXT` started together, many times over, and three
  together: each time the disk holds what the runs that were not refused
  leave when they run one after the other, and every refused run exits 1 with
  the open message (or with the not-found message, when it listed the
  directory in the moment between another run's two renames). Line numbers
  make every rewrite change the text, so the file tells how many rewrites it
  went through: after k of them it holds the text converted k times and its
  backup the text converted k-1 times.
- Two runs of `wadro -o -n *.TXT` over the same hundred files (--files): every
  file ends converted once (its backup the original) or twice (its backup
  converted once), and no temporary file is left.

The programs run on the host itself, or under Wine with --wine (the Windows
programs are in --bin then). Exits non-zero on a failure; the last line is
"N passed, M failed".
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
import run_wine_cases as wine  # noqa: E402
from checks import Results, lay_out  # noqa: E402

OPEN_MESSAGE = "'をオープンできません".encode("cp932")
NOT_FOUND_MESSAGE = "'が見つからない\r\n".encode("cp932")


class Programs:
    def __init__(self, bin_dir, wine_env=None):
        bin_dir = os.path.abspath(bin_dir)
        if wine_env is None:
            self.env = dict(os.environ)
            self.launch = []
            self.wadro = os.path.join(bin_dir, "wadro")
            self.hold_lock = os.path.join(bin_dir, "hold_lock")
        else:
            self.env = wine_env
            self.launch = wine.WINE
            self.wadro = os.path.join(bin_dir, "wadro.exe")
            self.hold_lock = os.path.join(bin_dir, "hold_lock.exe")

    def start(self, program, args, cwd, stdin=subprocess.DEVNULL):
        return subprocess.Popen(self.launch + [program] + args, cwd=cwd, env=self.env, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def wadro_run(self, args, cwd, stdin_bytes=None):
        p = self.start(self.wadro, args, cwd, subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL)
        out, err = p.communicate(stdin_bytes)
        return p.returncode, out, err


def disk(root):
    found = {}
    for name in os.listdir(root):
        with open(os.path.join(root, name), "rb") as f:
            found[name.upper()] = f.read()
    return found


def sample_text(seed, lines):
    return b"".join(b"%d: line %d of the text\tand a tab\r\n" % (seed, i) for i in range(lines))


def converted(programs, text, times, work):
    """The text after 0, 1, ... `times` rewrites with -n."""
    chain = [text]
    for _ in range(times):
        code, out, err = programs.wadro_run(["-n"], work, chain[-1])
        assert code == 0 and err == b"", (code, err)
        chain.append(out)
    return chain


def converted_files(programs, texts, times, work):
    """converted() for many files of CR LF lines, with one run for each
    rewrite: the files' lines come out one after another in name order, and
    -n keeps their number."""
    chains = {name: [text] for name, text in texts.items()}
    for _ in range(times):
        lay_out(work, {name: chain[-1] for name, chain in chains.items()})
        code, out, err = programs.wadro_run(["-n", "*.TXT"], work)
        assert code == 0 and err == b"", (code, err)
        lines = out.split(b"\r\n")
        at = 0
        for name in sorted(chains):
            count = chains[name][0].count(b"\r\n")
            chains[name].append(b"".join(line + b"\r\n" for line in lines[at:at + count]))
            at += count
    return chains


def runs_problems(runs, may_refuse, word=None):
    """Every run ended in success, or was refused with the open message of a
    name it may be refused on. A run that lists the directory in the moment
    between another run's two renames finds no file of the name: it ends with
    the not-found message for its word, having changed nothing. Gives the
    problems and the count of successes."""
    problems = []
    successes = 0
    refusals = [b"'" + n + OPEN_MESSAGE for n in may_refuse]
    if word is not None:
        refusals.append(b"'" + word + NOT_FOUND_MESSAGE)
    for code, out, err in runs:
        if code == 0 and out == b"" and err == b"":
            successes += 1
        elif not (code == 1 and err == b"" and out in refusals):
            problems.append("a run ended with %d, out %r, err %r" % (code, out, err))
    return problems, successes


def locked_input_is_refused(programs, work, results):
    before = {"A.TXT": b"the text\n", "A.BAK": b"an old backup", "A.TMP": b"left by a run that was killed"}
    lay_out(work, before)
    holder = programs.start(programs.hold_lock, ["A.TXT"], work, subprocess.PIPE)
    said = holder.stdout.readline()
    problems = [] if said == b"locked\r\n" else ["the holder said %r" % said]
    if not problems:
        code, out, err = programs.wadro_run(["-o", "A.TXT"], work)
        if (code, out, err) != (1, b"'A.TXT" + OPEN_MESSAGE, b""):
            problems.append("the run ended with %d, out %r, err %r" % (code, out, err))
        if disk(work) != before:
            problems.append("the disk changed: %r" % disk(work))
    holder.stdin.close()
    holder.wait()
    results.check("a run whose input is locked by another program", problems)

    code, out, err = programs.wadro_run(["-o", "A.TXT"], work)
    after = {"A.TXT": b"the text\r\n", "A.BAK": b"the text\n"}
    results.check("the same run once the lock is free",
                  [] if (code, out, err, disk(work)) == (0, b"", b"", after)
                  else ["ended with %d, out %r, err %r, disk %r" % (code, out, err, disk(work))])


def one_file_at_once(programs, work, results, runs_at_once, trials, text):
    chain = converted(programs, text, runs_at_once, work)
    seen = {}
    problems = []
    for trial in range(trials):
        lay_out(work, {"A.TXT": text})
        started = [programs.start(programs.wadro, ["-o", "-n", "A.TXT"], work) for _ in range(runs_at_once)]
        outputs = [p.communicate() for p in started]
        runs = [(p.returncode, out, err) for p, (out, err) in zip(started, outputs)]
        wrong, k = runs_problems(runs, [b"A.TXT"], b"A.TXT")
        expected = {"A.TXT": chain[k], "A.BAK": chain[k - 1]} if k > 0 else {"A.TXT": text}
        now = disk(work)
        if now != expected:
            wrong.append("%d runs succeeded, but the disk holds %s" %
                         (k, ", ".join("%s (%d bytes)" % (n, len(b)) for n, b in sorted(now.items()))))
        if wrong:
            problems.append("trial %d: %s" % (trial, "; ".join(wrong)))
        seen[k] = seen.get(k, 0) + 1
    print("%d runs at once, %d times: %s" % (
        runs_at_once, trials, ", ".join("%d with %d rewrites" % (n, k) for k, n in sorted(seen.items()))))
    results.check("%d runs of wadro -o on one file at once, %d times" % (runs_at_once, trials), problems[:10])


def wildcard_runs_at_once(programs, work, results, rounds, files):
    names = ["F%03d.TXT" % i for i in range(files)]
    texts = {name: sample_text(i, 40) for i, name in enumerate(names)}
    chains = converted_files(programs, texts, 2, work)
    # Started together, the runs meet at the first file and one is refused
    # there; started later and later, the second follows the first through
    # the files and meets it anywhere, or not at all.
    lay_out(work, texts)
    began = time.monotonic()
    programs.wadro_run(["-o", "-n", "*.TXT"], work)
    alone = time.monotonic() - began
    problems = []
    twice = 0
    for r in range(rounds):
        lay_out(work, texts)
        first = programs.start(programs.wadro, ["-o", "-n", "*.TXT"], work)
        time.sleep(alone * r / rounds)
        started = [first, programs.start(programs.wadro, ["-o", "-n", "*.TXT"], work)]
        outputs = [p.communicate() for p in started]
        runs = [(p.returncode, out, err) for p, (out, err) in zip(started, outputs)]
        wrong, _ = runs_problems(runs, [n.encode() for n in names])
        now = disk(work)
        for name in names:
            chain = chains[name]
            backup = name[:-3] + "BAK"
            state = (now.pop(name, None), now.pop(backup, None))
            if state == (chain[2], chain[1]):
                twice += 1
            elif state != (chain[1], chain[0]):
                wrong.append("%s and its backup hold neither one nor two rewrites" % name)
        if now:
            wrong.append("files left over: %s" % ", ".join(sorted(now)))
        if wrong:
            problems.append("round %d: %s" % (r, "; ".join(wrong[:5])))
    print("two runs of -o *.TXT over %d files, %d rounds: %d of %d files rewritten twice" % (
        files, rounds, twice, files * rounds))
    results.check("two runs of wadro -o *.TXT over %d files at once" % files, problems)


def run_all(programs, args, results):
    work = tempfile.mkdtemp(prefix="in-place-race-")
    try:
        locked_input_is_refused(programs, work, results)
        text = sample_text(0, args.lines)
        one_file_at_once(programs, work, results, 2, args.pairs, text)
        one_file_at_once(programs, work, results, 3, args.triples, text)
        if args.rounds > 0:
            wildcard_runs_at_once(programs, work, results, args.rounds, args.files)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_under_wine(args, results):
    """With a fresh prefix and one server for the whole run, as the Wine case
    runner has them."""
    prefix = tempfile.mkdtemp(prefix="wine-prefix-")
    env = wine.wine_env(prefix)
    started_server = False
    try:
        wine.make_prefix(prefix, env)
        started_server = subprocess.run(["wineserver", "-p"], env=env).returncode == 0
        # Wine's device services start with the first program and inherit its
        # standard handles: that start gets no pipes.
        subprocess.run(wine.WINE + ["cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        run_all(Programs(args.bin, env), args, results)
    finally:
        if started_server:
            subprocess.run(["wineserver", "-k"], env=env)
        shutil.rmtree(prefix, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding wadro and hold_lock")
    parser.add_argument("--wine", action="store_true", help="run the Windows programs under Wine")
    parser.add_argument("--pairs", type=int, default=200)
    parser.add_argument("--triples", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=5, help="rounds of the wildcard race")
    parser.add_argument("--files", type=int, default=100, help="files of the wildcard race")
    parser.add_argument("--lines", type=int, default=1000, help="lines of the file the pairs race over")
    args = parser.parse_args()
    results = Results()
    if args.wine:
        run_under_wine(args, results)
    else:
        run_all(Programs(args.bin), args, results)
    return results.report()


if __name__ == "__main__":
    sys.exit(main())
