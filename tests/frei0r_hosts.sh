#!/usr/bin/env bash
# rerezez.so inside the real hosts: ffmpeg's frei0r filter on pictures and a short stream, melt
# and GStreamer, against the rerezez tool on the same RGBA pictures, byte for byte.
# Usage: frei0r_hosts.sh PATH/rerezez.so PATH/rerezez VERSION
set -euo pipefail
EFFECT=$1
TOOL=$2
VERSION=$3
source "$(dirname "$0")/host_scratch.sh"
# Pixels only: the same picture may be encoded differently.
raw() { ffmpeg -i "$1" -f rawvideo -pix_fmt rgba "$2"; }
same() { cmp -s "$1" "$2" || fail "$3"; }

# Exactly the frei0r functions are exported.
expected="f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value"
expected+=" f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update f0r_update2"
exported=$(nm -D --defined-only "$EFFECT" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exported" = "$expected " ] || fail "exported: $exported"

# RGBA pictures with moving shapes, alpha that varies, and every other line of red inverted,
# as interlaced footage combs. ffmpeg 5.1 hands frei0r effects rows padded to its own alignment
# unless 4 x width is a multiple of 64, which the effect cannot see: its pictures are 64 wide,
# or padded and cropped back as the README shows. melt and GStreamer pass rows of exactly
# 4 x width bytes, so they get an odd width and height.
source_frames() {  # WIDTH HEIGHT FRAMES OUTPUT
  ffmpeg -f lavfi -i "testsrc2=size=$1x$2:rate=25,format=rgba" -frames:v "$3" \
    -vf "geq=r='if(mod(Y,2),255-r(X,Y),r(X,Y))':g='g(X,Y)':b='b(X,Y)':a='mod(7*X+3*Y,256)'" \
    "$4"
}
source_frames 64 37 1 in.png
source_frames 637 361 1 odd.png
source_frames 64 36 5 stream%02d.png

# filter_params (tap|top|bottom|mmx, mmx as y or n) beside the tool's options for the same
# controls: tap = round(value * 6), lines = round(value * 64).
cases=(
  "0|0|0|y:--tap 0"
  "1|0|0|y:--tap 6"
  "0.5|0.1|0.2|n:--tap 3 --top 6 --bottom 13 --no-mmx"
  "0.34|0|1|y:--tap 2 --bottom 64"
  "0.8333|0.5|0.05|n:--tap 5 --top 32 --bottom 3 --no-mmx"
)
for case in "${cases[@]}"; do
  params=${case%%:*}
  read -ra options <<<"${case#*:}"
  ffmpeg -i in.png -vf "frei0r=filter_name=rerezez:filter_params=$params" -update 1 ffmpeg.png
  "$TOOL" -q "${options[@]}" in.png tool.png
  raw ffmpeg.png ffmpeg.rgba
  raw tool.png tool.rgba
  same ffmpeg.rgba tool.rgba "ffmpeg picture, filter_params=$params"
done
raw in.png in.rgba
cmp -s ffmpeg.rgba in.rgba && fail "the effect left the picture as it was"

# Other widths padded to a multiple of 16 for ffmpeg and cropped back, as the README shows: the
# columns are filtered apart, so the picture is the tool's.
ffmpeg -i odd.png -vf "pad=ceil(iw/16)*16:ih,frei0r=filter_name=rerezez:filter_params=1|0|0|y,crop=637:361:0:0" \
  -update 1 ffmpeg.png
"$TOOL" -q --tap 6 odd.png tool.png
raw ffmpeg.png ffmpeg.rgba
raw tool.png tool.rgba
same ffmpeg.rgba tool.rgba "ffmpeg picture padded to 640 wide and cropped back to 637"

# A short stream: five frames in one run of the filter.
params="0.5|0.05|0|y"
ffmpeg -i stream%02d.png -vf "frei0r=filter_name=rerezez:filter_params=$params" \
  -f rawvideo -pix_fmt rgba ffmpeg-stream.rgba
: >tool-stream.rgba
for frame in stream*.png; do
  "$TOOL" -q --tap 3 --top 3 "$frame" tool.png
  raw tool.png tool.rgba
  cat tool.rgba >>tool-stream.rgba
done
same ffmpeg-stream.rgba tool-stream.rgba "ffmpeg stream, filter_params=$params"

# melt lists the effect and describes its parameters.
melt() { command melt "$@" 2>/dev/null; }
filters=$(melt -query filters)
grep -qx '  - frei0r.rerezez' <<<"$filters" || fail "melt does not list frei0r.rerezez"
description=$(melt -query filter=frei0r.rerezez)
for line in "title: Ridizozu" "version: $VERSION" "creator: Dezurer" "title: tap" "title: top" \
  "title: bottom" "title: mmx" "type: boolean" "round(value * 6)" "round(value * 64)"; do
  grep -qF "$line" <<<"$description" || fail "melt's description lacks '$line'"
done

# melt renders at its profile's size and pixel shape (PAL unless told): the consumer gets the
# picture's size, square pixels and no rescaling, so that the picture reaches the effect and
# the PNG encoder as it was read. real_time=-1: MLT's default drops a frame that comes late on
# a busy machine, here the only one.
render() {  # INPUT WIDTH HEIGHT OUTPUT PARAMETERS...
  local input=$1 width=$2 height=$3 output=$4
  shift 4
  rm -f "$output"  # a picture left from an earlier render must not pass for this one
  melt "$input" out=0 -filter frei0r.rerezez "$@" -consumer "avformat:$output" vcodec=png \
    pix_fmt=rgba frames=1 update=1 width="$width" height="$height" sample_aspect_num=1 \
    sample_aspect_den=1 rescale=none progressive=1 real_time=-1
  [ -s "$output" ] || fail "melt wrote no picture for $*"
}
render in.png 64 37 melt.png tap=0.5 top=0.1 bottom=0.2 mmx=0
ffmpeg -i in.png -vf "frei0r=filter_name=rerezez:filter_params=0.5|0.1|0.2|n" -update 1 ffmpeg.png
raw melt.png melt.rgba
raw ffmpeg.png ffmpeg.rgba
same melt.rgba ffmpeg.rgba "melt against ffmpeg"
render odd.png 637 361 melt.png tap=1 mmx=1
"$TOOL" -q --tap 6 odd.png tool.png
raw melt.png melt.rgba
raw tool.png tool.rgba
same melt.rgba tool.rgba "melt against the tool, 637x361"

# GStreamer wraps every frei0r effect on FREI0R_PATH as an element named after the effect, with
# its parameters as properties. A registry of its own, so that no cached scan of another build
# answers.
export GST_REGISTRY=$SCRATCH/gstreamer-registry.bin
element=frei0r-filter-ridizozu
inspect=$(gst-inspect-1.0 "$element" 2>&1) || fail "gst-inspect-1.0 has no $element: $inspect"
for property in tap top bottom; do
  grep -A 2 -E "^  $property +:" <<<"$inspect" | grep -q "Double. Range: *0 - *1" ||
    fail "$element has no property $property from 0 to 1"
done
grep -A 2 -E "^  mmx +:" <<<"$inspect" | grep -q "Boolean. Default: true" ||
  fail "$element has no boolean property mmx, on by default"
# The element's properties beside the tool's options for the same controls.
cases=(
  "tap=1.0 top=0.15625:--tap 6 --top 10"
  "tap=0.5 top=0.1 bottom=0.2 mmx=false:--tap 3 --top 6 --bottom 13 --no-mmx"
)
for case in "${cases[@]}"; do
  read -ra properties <<<"${case%%:*}"
  read -ra options <<<"${case#*:}"
  gst-launch-1.0 -q filesrc location=odd.png ! pngdec ! videoconvert ! video/x-raw,format=RGBA \
    ! "$element" "${properties[@]}" ! filesink location=gstreamer.rgba >gstreamer.log 2>&1 || {
    cat gstreamer.log >&2
    fail "gst-launch-1.0 with ${properties[*]}"
  }
  "$TOOL" -q "${options[@]}" odd.png tool.png
  raw tool.png tool.rgba
  same gstreamer.rgba tool.rgba "GStreamer against the tool, 637x361, ${properties[*]}"
done
echo "ffmpeg, melt and GStreamer give the tool's pictures"
