#!/usr/bin/env bash
# What the writes-through of in-place rewriting cost: 1,000 in-place
# rewrites of small files (40 lines, about 1.3 KB each, LF line ends), one run
# of `wadro -o DIR/F.TXT` per file, each file in a directory of its own, on
# the disk that holds the build directory:
#   - as built: each rewrite writes its temporary file through to the disk
#     before the old backup goes (fdatasync) and the directory after the
#     renames (fsync);
#   - the same program with fsync and fdatasync stubbed out (bench/nosync.c,
#     preloaded), which is the rewrite without its writes-through;
#   - sed -i.bak doing the same conversion (LF to CR LF) in place, one run per
#     file too, which writes nothing through;
#   - with --baseline DIR, a wadro built elsewhere (say, without locks).
# One run per file and one file per directory keep the time of the rewrites
# themselves apart from that of the name list and of the directory listing
# (which grows with the directory). Every command starts from the same 1,000
# files, laid out again before each timed run. Mean and spread of --runs runs
# (hyperfine).
#
#   bench/in_place.sh [--build DIR] [--runs N] [--baseline DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
runs=10
baseline=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--runs N] [--baseline DIR]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { apt-get update -q && apt-get install -y -q hyperfine; }
if [ ! -x "$build/wadro" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWADRO_TESTS=OFF >/dev/null
  cmake --build "$build" -j8 --target wadro >/dev/null
fi
wadro="$(cd "$build" && pwd)/wadro"
[ -z "$baseline" ] || baseline="$(cd "$baseline" && pwd)/wadro"

work="$(cd "$build" && pwd)/in-place-bench"
rm -rf "$work"
mkdir -p "$work/files" "$work/run"
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/nosync.so" bench/nosync.c
for i in $(seq -w 0 999); do
  mkdir "$work/files/D$i"
  for j in $(seq 1 40); do printf '%s: line %d of a small file\n' "$i" "$j"; done > "$work/files/D$i/F.TXT"
done
lay_out="rm -rf $work/run/*; cp -r $work/files/* $work/run/"

cd "$work/run"
each() { printf 'for f in D*/F.TXT; do %s "$f"; done' "$1"; }
commands=(
  -n "wadro -o, written through" "$(each "$wadro -o")"
  -n "wadro -o, syncs stubbed" "$(each "LD_PRELOAD=$work/nosync.so $wadro -o")"
  -n "sed -i.bak" "$(each "sed -i.bak 's/\$/\\r/'")"
)
if [ -n "$baseline" ]; then
  commands+=(-n "baseline wadro -o" "$(each "$baseline -o")")
fi
hyperfine --runs "$runs" --warmup 1 --prepare "$lay_out" --export-markdown "$work/result.md" "${commands[@]}"
cat "$work/result.md"
