#!/usr/bin/env bash
# The tool of another processor family (run under its emulator) against this machine's x86-64
# tool: the same bytes from the same pictures, for every filter length with and without the packed
# arithmetic, with and without bands, on the small fixtures and on the demo's larger picture; and
# the demo's every file. Skips where the x86-64 tool has not been built.
#   cross_family.sh TOOL X86_64_TOOL FIXTURES
set -euo pipefail
tool=$1
native=$2
fixtures=$3
if [ ! -x "$native" ]; then
  echo "cross_family: skipped: $native is missing (build the native preset first)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$native" demo "$scratch/demo-want" >/dev/null
"$tool" demo "$scratch/demo-got" >/dev/null
diff -r "$scratch/demo-want" "$scratch/demo-got" >/dev/null || {
  echo "cross_family: the demos' files differ" >&2
  exit 1
}
runs=1
inputs=("$scratch/demo-want/source.png")
for f in stream-yuv420p.y4m stream-yuv422p.y4m stream-yuv420p10le.y4m stream-yuv444p16le.y4m \
  stream-yuva444p.y4m picture-rgba.png picture-rgb48be.png picture-ya16be.png; do
  inputs+=("$fixtures/$f")
done
for input in "${inputs[@]}"; do
  for tap in 0 1 2 3 4 5 6; do
    for mmx in "" --no-mmx; do
      for bands in "" "--top 3 --bottom 5"; do
        # shellcheck disable=SC2086  # the bands are two options each
        args=(--quiet --tap "$tap" $mmx $bands)
        out=out.${input##*.}
        "$native" "${args[@]}" "$input" "$scratch/want-$out"
        "$tool" "${args[@]}" "$input" "$scratch/got-$out"
        cmp -s "$scratch/want-$out" "$scratch/got-$out" || {
          echo "cross_family: $(basename "$input") ${args[*]}: the outputs differ" >&2
          exit 1
        }
        runs=$((runs + 1))
      done
    done
  done
done
echo "cross_family: $runs runs, the same bytes as the x86-64 tool"
