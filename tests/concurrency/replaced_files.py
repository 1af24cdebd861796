#!/usr/bin/env python3
"""Files that another program changes while a run works, on a real directory
of the POSIX host.

Each run is stopped (SIGSTOP) at a known point: once /proc shows it holding a
given file open. The change is made while it stands, and it goes on (SIGCONT).
A program that blocks or dies where it should report is caught by a time
limit, never waited for.

- b.txt replaced by a FIFO while the run reads a.txt, after the names were
  searched: the run reports that it cannot open B.TXT and ends with 1, and
  never blocks on the FIFO. kadrix searches each word when it reaches it, so
  with named words its search meets the FIFO and reports the word not found;
  with a wildcard the whole directory was searched before a.txt was read.
- An editor's save during a rewrite: a new file moved over big.txt while its
  temporary file is written. The rewrite is refused, the editor's file stays
  at the name, the old backup stays, the temporary file goes.
- A rewrite under `ulimit -f` smaller than its output: the incomplete-output
  message and exit code 1, never death by SIGXFSZ; the input and its old
  backup stay, the temporary file goes.

Exits non-zero on a failure; the last line is "N passed, M failed".
"""

import argparse
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

from checks import Results, lay_out

RUN_SECONDS = 10
OPEN_B = "'B.TXT'をオープンできません".encode("cp932")
KADRIX_OPEN_B = "ファイル'B.TXT'をオープンできません\r\n".encode("cp932")
KADRIX_B_NOT_FOUND = "ファイル'b.txt'が見つからない\r\n".encode("cp932")
REPLACED_BIG = "'BIG.TXT'は変換中に別のファイルに置き換えられたので書き換えません\r\n".encode("cp932")
INCOMPLETE_BIG = "'BIG.tmp'に全部を書き込めませんでした\r\n".encode("cp932")
# Sizes of the file a run is stopped in, tried in turn until a run is caught
# with it open: large enough that the run spends milliseconds on it.
PACING_SIZES = (8 << 20, 32 << 20, 128 << 20)


def text_of(size):
    line = b"a line of the text, long enough to matter\n"
    return line * (size // len(line))


def disk(work):
    """The regular files by name with their bytes, and the FIFOs' names."""
    files, fifos = {}, set()
    for name in os.listdir(work):
        full = os.path.join(work, name)
        if stat.S_ISFIFO(os.lstat(full).st_mode):
            fifos.add(name)
        else:
            with open(full, "rb") as f:
                files[name] = f.read()
    return files, fifos


def open_paths(pid):
    paths = set()
    try:
        descriptors = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return paths
    for fd in descriptors:
        try:
            paths.add(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
        except OSError:
            pass
    return paths


def is_stopped(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rpartition(")")[2].split()[0]
    except OSError:
        return False
    return state in ("T", "t")


def stop_holding(proc, path):
    """Stops the process once it holds `path` open; gives whether it was
    caught stopped with the file still open."""
    deadline = time.monotonic() + RUN_SECONDS
    while time.monotonic() < deadline and proc.poll() is None:
        if path in open_paths(proc.pid):
            os.kill(proc.pid, signal.SIGSTOP)
            while not is_stopped(proc.pid) and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.0005)
            return is_stopped(proc.pid) and path in open_paths(proc.pid)
    return False


def finish(proc):
    """Lets the process go on and collects it, killed if it overstays."""
    os.kill(proc.pid, signal.SIGCONT)
    try:
        out, err = proc.communicate(timeout=RUN_SECONDS)
        return proc.returncode, out, err, []
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return proc.returncode, out, err, ["no end within %d s: it blocked" % RUN_SECONDS]


def show(data):
    text = repr(data)
    return text if len(text) < 300 else text[:150] + " ... " + text[-100:]


def outcome_problems(code, out, err, want_code, want_out):
    problems = []
    if out != want_out:
        problems.append("stdout: want %s, got %s" % (show(want_out), show(out)))
    if err != b"":
        problems.append("stderr: %s" % show(err))
    if code != want_code:
        problems.append("exit code: want %d, got %d" % (want_code, code))
    return problems


def paced_run(command, work, files, sized, held, change):
    """Runs `command` on `files` and a file named `sized`, given each size of
    PACING_SIZES in turn, until the run is stopped while it holds `held`
    open; `change` is made then. Gives the text of `sized`, the exit code
    (None if never stopped), the output and the problems of the run itself."""
    for size in PACING_SIZES:
        text = text_of(size)
        lay_out(work, dict(files, **{sized: text}))
        proc = subprocess.Popen(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        if stop_holding(proc, os.path.join(work, held)):
            change()
            return (text,) + finish(proc)
        proc.kill()
        proc.communicate()
    return text, None, b"", b"", ["never caught holding %s open" % held]


def directory_problems(work, want_files, want_fifos=()):
    files, fifos = disk(work)
    if files == want_files and fifos == set(want_fifos):
        return []
    return ["the directory holds %s; FIFOs %s" % (
        ", ".join("%s (%d bytes)" % (n, len(b)) for n, b in sorted(files.items())), sorted(fifos))]


def converted(wadro, text):
    proc = subprocess.run([wadro], input=text, stdout=subprocess.PIPE, timeout=RUN_SECONDS)
    return proc.stdout


def fifo_after_search(bins, work, results):
    """b.txt replaced by a FIFO while a.txt is read."""
    def replace_b():
        os.unlink(os.path.join(work, "b.txt"))
        os.mkfifo(os.path.join(work, "b.txt"))

    def lines(text):
        return b"%5d\tA.TXT\r\n" % text.count(b"\n")

    runs = [
        ("wadro a.txt b.txt", [bins["wadro"], "a.txt", "b.txt"],
         lambda text: converted(bins["wadro"], text) + OPEN_B, lambda text: {"a.txt": text}),
        ("wadro -o a.txt b.txt", [bins["wadro"], "-o", "a.txt", "b.txt"],
         lambda text: OPEN_B, lambda text: {"a.txt": converted(bins["wadro"], text), "a.bak": text}),
        ("kadrix *.txt", [bins["kadrix"], "*.txt"],
         lambda text: lines(text) + KADRIX_OPEN_B, lambda text: {"a.txt": text}),
        ("kadrix a.txt b.txt", [bins["kadrix"], "a.txt", "b.txt"],
         lambda text: lines(text) + KADRIX_B_NOT_FOUND, lambda text: {"a.txt": text}),
    ]
    for what, command, want_out, want_files in runs:
        text, code, out, err, problems = paced_run(command, work, {"b.txt": b"b\n"}, "a.txt", "a.txt", replace_b)
        if code is not None:
            problems += outcome_problems(code, out, err, 1, want_out(text))
            problems += directory_problems(work, want_files(text), ["b.txt"])
        results.check("%s, b.txt replaced by a FIFO while a.txt is read" % what, problems)


def editor_save_during_rewrite(bins, work, results):
    editor_text = b"what the editor saved\r\n"
    old_backup = b"the backup of an earlier rewrite\n"

    def save():
        # The editor writes its file elsewhere on the same file system and
        # moves it over the name, as editors that keep a file whole do.
        saved = os.path.join(os.path.dirname(work), "editor-save")
        with open(saved, "wb") as f:
            f.write(editor_text)
        os.rename(saved, os.path.join(work, "big.txt"))

    # Held open while it converts: the temporary file.
    _, code, out, err, problems = paced_run([bins["wadro"], "-o", "big.txt"], work, {"big.bak": old_backup},
                                            "big.txt", "big.tmp", save)
    if code is not None:
        problems += outcome_problems(code, out, err, 1, REPLACED_BIG)
        problems += directory_problems(work, {"big.txt": editor_text, "big.bak": old_backup})
    results.check("an editor's save over big.txt while wadro -o converts it", problems)


def rewrite_over_file_size_limit(bins, work, results):
    text = b"a\n" * 4000  # 8000 bytes in, 12000 out: over a limit of 2 blocks of 1024
    old_backup = b"the backup of an earlier rewrite\n"
    lay_out(work, {"big.txt": text, "big.bak": old_backup})
    proc = subprocess.run(["bash", "-c", 'ulimit -f 2 && exec "$0" -o big.txt', bins["wadro"]], cwd=work,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=RUN_SECONDS)
    problems = outcome_problems(proc.returncode, proc.stdout, proc.stderr, 1, INCOMPLETE_BIG)
    problems += directory_problems(work, {"big.txt": text, "big.bak": old_backup})
    results.check("wadro -o under ulimit -f smaller than its output", problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the directory holding wadro and kadrix")
    args = parser.parse_args()
    bins = {name: os.path.join(os.path.abspath(args.bin), name) for name in ("wadro", "kadrix")}
    results = Results()
    root = tempfile.mkdtemp(prefix="replaced-files-")
    work = os.path.join(root, "work")
    os.mkdir(work)
    try:
        fifo_after_search(bins, work, results)
        editor_save_during_rewrite(bins, work, results)
        rewrite_over_file_size_limit(bins, work, results)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return results.report()


if __name__ == "__main__":
    sys.exit(main())
