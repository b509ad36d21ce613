#!/usr/bin/env bash
# The README's picture is what the demo writes now: a change to the demo or to the filters that
# moves its pixels shows here, with the command that refreshes it.
#   docs_picture.sh PATH/rerezez docs/compare-NN-taps.png
set -euo pipefail
tool=$1
picture=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$tool" demo "$scratch" >/dev/null
cmp "$scratch/$(basename "$picture")" "$picture" || {
  echo "$picture is not what rerezez demo writes now; refresh it with:" >&2
  echo "  $tool demo DIR && cp DIR/$(basename "$picture") $picture" >&2
  exit 1
}
