#!/usr/bin/env bash
# Directories rewritten in place at the same time, as the README's recipe
# does: --dirs directories of --files files each (40 lines, about 1.3 KB, LF
# line ends), one run of `wadro -o -m "*.TXT"` per directory, inside it, and
# 1, 2, 4 and 8 runs at a time (xargs -P). Each rewrite writes its file and
# its directory through to the disk, so the runs wait for the disk more than
# for the processor. The tree is laid out anew before each timed run; a time
# is the median of --runs runs, in seconds, and the speed-up is over one run
# at a time.
#
#   bench/parallel_dirs.sh [--build DIR] [--dirs N] [--files N] [--runs N] [--work DIR]
#
# The wadro of --build DIR, else the one on PATH. The files lie in a new
# directory below --work (the temporary directory unless given), which says
# which disk is measured.
set -euo pipefail

dirs=100
files=100
runs=3
wadro=$(command -v wadro || true)
work=
usage="usage: $0 [--build DIR] [--dirs N] [--files N] [--runs N] [--work DIR]"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) wadro="$(cd "$2" && pwd)/wadro"; shift 2 ;;
    --dirs) dirs="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[ -n "$wadro" ] && [ -x "$wadro" ] || { echo "no wadro: give --build DIR or put it on PATH" >&2; exit 2; }

if [ -n "$work" ]; then
  root=$(mktemp -d "$work/parallel-dirs.XXXXXX")
else
  root=$(mktemp -d -t parallel-dirs.XXXXXX)
fi
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/files/D1"
for ((f = 1; f <= files; f++)); do
  for ((i = 1; i <= 40; i++)); do printf 'line %d of file %d, with two blanks at its end  \n' "$i" "$f"; done \
    >"$root/files/D1/F$f.TXT"
done
for ((d = 2; d <= dirs; d++)); do cp -r "$root/files/D1" "$root/files/D$d"; done

# Lays the tree out anew, then rewrites it with $1 runs at a time; prints the seconds.
timed_run() {
  rm -rf "$root/run"
  cp -r "$root/files" "$root/run"
  sync
  local start end
  start=$(date +%s.%N)
  (cd "$root/run" && find . -name '*.TXT' -printf '%h\0' | sort -zu |
    xargs -0 -P "$1" -I{} sh -c 'cd "$1" && "$0" -o -m "*.TXT"' "$wadro" {})
  end=$(date +%s.%N)
  awk -v start="$start" -v end="$end" 'BEGIN { print end - start }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "$dirs directories of $files files, median of $runs runs"
printf '%14s %9s %9s\n' "runs at once" seconds speed-up
one=
for jobs in 1 2 4 8; do
  seconds=$(for ((r = 0; r < runs; r++)); do timed_run "$jobs"; done | median)
  one=${one:-$seconds}
  awk -v jobs="$jobs" -v s="$seconds" -v one="$one" 'BEGIN { printf "%14d %9.3f %9.2f\n", jobs, s, one / s }'
done
