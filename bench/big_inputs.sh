#!/usr/bin/env bash
# Big inputs through the built programs, from pipes, with the peak memory of
# each run (GNU time -v):
#   1. a 6 GiB stream of lines through wadro and through kadrix: the output
#      must be exactly the input with CR LF line ends, the count exact, and
#      the memory the same as for a 1 MiB stream;
#   2. a single 1 GiB line without a line end: wadro passes it through
#      unchanged, kadrix counts its 2047-byte parts;
#   3. line numbers past 2^32: -n10,65535 over 70000 lines must number line i
#      as i * 65535 modulo 2^32.
# Nothing big is written to disk. Not run in CI: it takes some minutes.
#
#   bench/big_inputs.sh [directory with wadro and kadrix, default build]
set -euo pipefail
cd "$(dirname "$0")/.."

bin="${1:-build}"
wadro="$bin/wadro"
kadrix="$bin/kadrix"
for p in "$wadro" "$kadrix"; do
  [ -x "$p" ] || { echo "no program $p: build it first" >&2; exit 2; }
done
if [ ! -x /usr/bin/time ]; then
  apt-get update -q && apt-get install -y -q time
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
report() { printf '%-48s %s\n' "$1" "$2"; }
fail() { report "$1" "FAILED: $2"; failures=$((failures + 1)); }

# Peak resident memory in KiB, and wall time, of the last run timed into $work/time.
peak_kib() { sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/time"; }
elapsed() { sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time"; }

export LC_ALL=C  # bash counts bytes, and the tools compare bytes

# A 63-byte line and its LF: ASCII, a TAB and Shift-JIS text (one of its
# second bytes is 0x5C, the backslash).
line=$'wadro big input\t\x82\xa0\x82\xa2\x95\x5c\x8e\xa6 0123456789 abcdefghijklmnopqrstuvwxyz!'
[ "${#line}" -eq 63 ] || { echo "the sample line must have 63 bytes, not ${#line}" >&2; exit 2; }

# yes ends on SIGPIPE when head has what it wants: that is no failure.
endless() { yes "$1" || true; }
lines_of() { endless "$line" | head -c $(( $1 * 64 )); }
expected_of() { endless "$line"$'\r' | head -c $(( $1 * 65 )); }

# 1. The 6 GiB stream, and a 1 MiB one for the memory it is compared with.
stream() {
  local n="$1" label="$2"
  local got want
  got="$(lines_of "$n" | /usr/bin/time -v -o "$work/time" "$wadro" | sha256sum)"
  local wadro_kib wadro_time; wadro_kib="$(peak_kib)"; wadro_time="$(elapsed)"
  want="$(expected_of "$n" | sha256sum)"
  if [ "$got" = "$want" ]; then
    report "wadro, $label ($n lines) from a pipe" "exact output, peak ${wadro_kib} KiB, ${wadro_time}"
  else
    fail "wadro, $label" "the output differs from the input with CR LF"
  fi
  local count
  count="$(lines_of "$n" | /usr/bin/time -v -o "$work/time" "$kadrix" 'NODIR\*' | cut -f1 | tr -d ' ')"
  local kadrix_kib kadrix_time; kadrix_kib="$(peak_kib)"; kadrix_time="$(elapsed)"
  if [ "$count" = "$n" ]; then
    report "kadrix, $label from a pipe" "counts $count, peak ${kadrix_kib} KiB, ${kadrix_time}"
  else
    fail "kadrix, $label" "counts $count instead of $n"
  fi
  eval "${3}_wadro=$wadro_kib; ${3}_kadrix=$kadrix_kib"
}

stream $(( (1 << 20) / 64 )) "1 MiB" small
stream $(( (6 << 30) / 64 )) "6 GiB" big
# The same memory for 6 GiB as for 1 MiB, give or take the page cache's
# rounding: nothing grows with the input.
for p in wadro kadrix; do
  s="small_$p"; b="big_$p"
  if [ $(( ${!b} - ${!s} )) -gt 1024 ]; then
    fail "$p memory" "${!b} KiB for 6 GiB against ${!s} KiB for 1 MiB"
  fi
done

# 2. One line of 1 GiB without a line end.
one_line() { head -c $(( 1 << 30 )) /dev/zero | tr '\0' 'x'; }
got="$(one_line | /usr/bin/time -v -o "$work/time" "$wadro" | sha256sum)"
kib="$(peak_kib)"; took="$(elapsed)"
want="$(one_line | sha256sum)"
if [ "$got" = "$want" ]; then
  report "wadro, one 1 GiB line without a line end" "unchanged, peak ${kib} KiB, ${took}"
else
  fail "wadro, one 1 GiB line" "the output is not the input"
fi
count="$(one_line | /usr/bin/time -v -o "$work/time" "$kadrix" 'NODIR\*' | cut -f1 | tr -d ' ')"
kib="$(peak_kib)"; took="$(elapsed)"
want_count=$(( ((1 << 30) + 2046) / 2047 ))  # parts of 2047 bytes, the last one short
if [ "$count" = "$want_count" ]; then
  report "kadrix, one 1 GiB line" "counts $count parts, peak ${kib} KiB, ${took}"
else
  fail "kadrix, one 1 GiB line" "counts $count instead of $want_count"
fi

# 3. Line numbers wrapping modulo 2^32.
endless x | head -n 70000 | "$wadro" -n10,65535 >"$work/numbered"
if python3 - "$work/numbered" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\r\n")
assert lines[-1] == b"", "the output ends with CR LF"
lines = lines[:-1]
assert len(lines) == 70000, len(lines)
wrapped = 0
for i, text in enumerate(lines, 1):
    number = i * 65535 % 2**32
    wrapped += i * 65535 >= 2**32
    want = b"%10d : x" % number
    assert text == want, (i, text, want)
assert wrapped > 0
EOF
then
  report "wadro -n10,65535 over 70000 lines" "numbers wrap modulo 2^32 from line 65538 on"
else
  fail "wadro -n10,65535" "a line number is not i * 65535 modulo 2^32"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
