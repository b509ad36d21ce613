#!/usr/bin/env bash
# Times rerezez --tap 6 against ffmpeg's convolution filter with the same 15 column taps on all
# three planes of a 1080p 4:2:0 8-bit stream made by ffmpeg: both single-threaded, then each
# with every core. Each figure is the best of RUNS runs (default 3) over FRAMES frames (default
# 120); input and output are files in the page cache and /dev/null, the same for both.
#
#   tools/compare-ffmpeg.sh [path/to/rerezez]        (default build/native/tools/rerezez)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/native/tools/rerezez}
frames=${FRAMES:-120}
runs=${RUNS:-3}
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed: apt-get install ffmpeg" >&2; exit 1; }
[ -x "$tool" ] || { echo "no rerezez at $tool: build the native preset first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stream=$work/1080p-420.y4m
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
  -pix_fmt yuv420p -f yuv4mpegpipe "$stream"

# The 15-tap row of the coefficient table, which sums to 32768.
taps="265 -695 1299 -2021 2766 -3417 3862 28650 3862 -3417 2766 -2021 1299 -695 265"
filter="convolution="
for plane in 0 1 2; do
  filter+="${plane}m='$taps':${plane}rdiv=1/32768:${plane}mode=column:"
done
filter=${filter%:}

calc() { awk "BEGIN { print $1 }"; }

# Best wall-clock seconds of $runs runs of the command.
best() {
  local best=999999 start t
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null
    t=$(calc "$(date +%s.%N) - $start")
    best=$(calc "($t < $best) ? $t : $best")
  done
  echo "$best"
}

report() {  # name seconds
  printf '%-32s %7.3f s  %7.1f fps\n' "$1" "$2" "$(calc "$frames / $2")"
}

cores=$(nproc)
echo "$frames frames of 1920x1080 4:2:0 8-bit, best of $runs runs, $cores cores"
ff1=$(best ffmpeg -v error -threads 1 -filter_threads 1 -i "$stream" -vf "$filter" \
  -f yuv4mpegpipe -y /dev/null)
rz1=$(best "$tool" --quiet --threads 1 --tap 6 "$stream" /dev/null)
ffn=$(best ffmpeg -v error -i "$stream" -vf "$filter" -f yuv4mpegpipe -y /dev/null)
rzn=$(best "$tool" --quiet --tap 6 "$stream" /dev/null)
report "ffmpeg convolution, 1 thread" "$ff1"
report "rerezez --tap 6 --threads 1" "$rz1"
report "ffmpeg convolution, all cores" "$ffn"
report "rerezez --tap 6, all cores" "$rzn"
printf 'rerezez is %.1fx as fast as ffmpeg on one thread, %.1fx on all cores;\n' \
  "$(calc "$ff1 / $rz1")" "$(calc "$ffn / $rzn")"
printf 'rerezez on all cores is %.1fx as fast as ffmpeg on one thread.\n' \
  "$(calc "$ff1 / $rzn")"
