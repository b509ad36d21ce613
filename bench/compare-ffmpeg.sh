#!/usr/bin/env bash
# ffmpeg on FRAMES frames (default 120) of a 1080p 4:2:0 8-bit stream made by ffmpeg, read from a
# file in the page cache and written to /dev/null; each figure is the best of RUNS runs (default
# 3) in wall-clock time.
#
# 1. What a user of the frei0r effect sees: ffmpeg with the effect (tap 6) against ffmpeg's own
#    conversion to RGBA and back without it, one filter thread each, and the target that the
#    effect's run take at most 1.5 times as long. Reading and writing the frames alone is shown
#    for scale.
# 2. rerezez --tap 6 against ffmpeg's convolution filter with the same 15 column taps on all
#    three planes: both on one thread, then each with every core.
#
#   bench/compare-ffmpeg.sh [BUILD]     (default build/bench; builds rerezez and the effect there)
source "$(dirname "$0")/../scripts/common.sh"
build=${1:-$ROOT/build/bench}
frames=${FRAMES:-120}
runs=${RUNS:-3}
ensure_packages ffmpeg cmake ninja-build g++ libpng-dev pkg-config frei0r-plugins-dev
[ -f "$build/CMakeCache.txt" ] || cmake --preset native -B "$build" >/dev/null
cmake --build "$build" --target rerezez rerezez_frei0r -j "$(jobs)" >/dev/null
tool=$build/tools/rerezez
export FREI0R_PATH=$build/frei0r

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stream=$work/1080p-420.y4m
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
  -pix_fmt yuv420p -f yuv4mpegpipe "$stream"

calc() { awk "BEGIN { print $1 }"; }

# Best wall-clock seconds of $runs runs of the command.
best() {
  local best=999999 start t
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null || {
      echo "failed: $*" >&2
      exit 1
    }
    t=$(calc "$(date +%s.%N) - $start")
    best=$(calc "($t < $best) ? $t : $best")
  done
  echo "$best"
}

report() {  # name seconds
  printf '%-48s %7.3f s  %7.1f fps\n' "$1" "$2" "$(calc "$frames / $2")"
}

# ffmpeg on one thread with a filter chain, writing 4:2:0 again.
ffmpeg1() { ffmpeg -v error -threads 1 -filter_threads 1 -i "$stream" "$@" -f yuv4mpegpipe -y /dev/null; }

echo "$frames frames of 1920x1080 4:2:0 8-bit, best of $runs runs, $(nproc) cores"
read_alone=$(best ffmpeg1)
round_trip=$(best ffmpeg1 -vf format=rgba,format=yuv420p)
effect=$(best ffmpeg1 -vf "format=rgba,frei0r=filter_name=rerezez:filter_params=1|0|0|y,format=yuv420p")
report "ffmpeg, reading and writing the frames alone" "$read_alone"
report "ffmpeg, to RGBA and back (one filter thread)" "$round_trip"
report "ffmpeg, to RGBA, the effect (tap 6) and back" "$effect"
ratio=$(calc "$effect / $round_trip")
verdict=$(calc "($ratio <= 1.5) ? \"met\" : \"NOT MET\"")
printf "  [%12s] 1920x1080 4:2:0, one filter thread: ffmpeg with the effect within 1.5× of %s\n" \
  "$verdict" "its own RGBA round trip: $(printf '%.2f× (%.2f against %.2f s)' "$ratio" "$effect" "$round_trip")"

# The 15-tap row of the coefficient table, which sums to 32768.
taps="265 -695 1299 -2021 2766 -3417 3862 28650 3862 -3417 2766 -2021 1299 -695 265"
filter="convolution="
for plane in 0 1 2; do
  filter+="${plane}m='$taps':${plane}rdiv=1/32768:${plane}mode=column:"
done
filter=${filter%:}

ff1=$(best ffmpeg1 -vf "$filter")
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
