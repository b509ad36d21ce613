#!/usr/bin/env bash
# The MLT filter rerezez inside melt: renders of lossless 4:2:2 clips marked top field first,
# bottom field first and progressive, to a progressive output, against the rerezez tool on the
# clips' stored fields, byte for byte; slice threads against one thread; a consumer that wants
# interlaced frames of the other field order (no line may move); 16-bit frames against the tool
# on the picture melt hands the filter; the metadata as melt lists it.
# Usage: mlt_filter.sh PATH/libmltrerezez.so PATH/data PATH/rerezez
set -euo pipefail
MODULE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
DATA=$(cd "$2" && pwd)
TOOL=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
TESTS=$(cd "$(dirname "$0")" && pwd)
source "$TESTS/scratch.sh"
source "$TESTS/mlt_scratch.sh"
use_module "$MODULE" "$DATA"
melt() { command melt -quiet "$@" 2>melt.log || { cat melt.log >&2; fail "melt $*"; }; }

query=$(command melt -query filter=rerezez 2>/dev/null)
for want in "identifier: rerezez" "title: Ridizozu" "identifier: tap" "identifier: top" \
  "identifier: bottom" "identifier: mmx" "identifier: threads"; do
  grep -qF "$want" <<<"$query" || fail "melt -query filter=rerezez lacks \"$want\""
done

# The profile of the clips: their size and rate, progressive output.
cat >profile <<'PROFILE'
description=720x480 25 fps
frame_rate_num=25
frame_rate_den=1
width=720
height=480
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=3
display_aspect_den=2
colorspace=601
PROFILE

# Two fields of a moving scene in each frame, as a camera stores them (a comb on everything
# that moves), lossless, marked with the field order given.
clip() {  # FIELD-ORDER PIX-FMT OUTPUT
  ffmpeg -f lavfi -i "testsrc2=size=720x480:rate=50,tinterlace=interleave_top" -frames:v 6 \
    -vf "format=$2" -field_order "$1" -c:v ffv1 "$3"
}
stored() {  # CLIP PIX-FMT OUTPUT: the clip's frames as the tool reads them
  ffmpeg -i "$1" -f yuv4mpegpipe -strict -1 -pix_fmt "$2" "$3"
}
pixels() {  # FILE PIX-FMT OUTPUT
  ffmpeg -i "$1" -f rawvideo -pix_fmt "$2" "$3"
}
for order in tt bb progressive; do clip $order yuv422p clip-$order.mkv; done

# field order of the clip : the filter's parameters : the tool's options for the same controls
cases=(
  "tt:tap=2:--tap 2"
  "bb:tap=2:--tap 2"
  "progressive:tap=2:--tap 2"
  "tt:tap=6 top=8 bottom=3 mmx=0:--tap 6 --top 8 --bottom 3 --no-mmx"
  "bb:tap=0 top=64 bottom=1:--tap 0 --top 64 --bottom 1"
)
for case in "${cases[@]}"; do
  IFS=: read -r order parameters options <<<"$case"
  read -ra parameters <<<"$parameters"
  read -ra options <<<"$options"
  stored clip-$order.mkv yuv422p - | "$TOOL" -q "${options[@]}" - tool.y4m
  pixels tool.y4m yuv422p tool.yuv
  for threads in 0 2 4; do
    melt -profile profile clip-$order.mkv -filter rerezez "${parameters[@]}" threads=$threads \
      -consumer avformat:melt.nut vcodec=rawvideo pix_fmt=yuv422p progressive=1 an=1
    pixels melt.nut yuv422p melt.yuv
    cmp -s melt.yuv tool.yuv ||
      fail "melt, $order clip, ${parameters[*]} threads=$threads: not the tool's frames"
  done
done
# Without the filter MLT deinterlaces the interlaced clip: the renders above saw what it did not.
stored clip-tt.mkv yuv422p - | pixels - yuv422p stored.yuv
melt -profile profile clip-tt.mkv -consumer avformat:plain.nut vcodec=rawvideo pix_fmt=yuv422p \
  progressive=1 an=1
pixels plain.nut yuv422p plain.yuv
cmp -s plain.yuv stored.yuv && fail "MLT left the fields of the tt clip alone without the filter"

# A consumer that wants interlaced frames with the other field first: no line moved.
stored clip-tt.mkv yuv422p - | "$TOOL" -q --tap 3 - tool.y4m
pixels tool.y4m yuv422p tool.yuv
melt -profile profile clip-tt.mkv -filter rerezez tap=3 \
  -consumer avformat:melt.nut vcodec=rawvideo pix_fmt=yuv422p progressive=0 top_field_first=0 an=1
pixels melt.nut yuv422p melt.yuv
cmp -s melt.yuv tool.yuv || fail "melt to an interlaced bottom-field-first output: moved lines"

# 16 bits where the consumer asks for them (mlt_image_format=yuv422p16). Debian's MLT 7.12 does
# not hand the stored 16-bit samples on (its own conversion changes them), so the tool filters
# the picture melt hands on without the filter, fetched with the clip's field order and no
# deinterlacing.
clip tt yuv422p16le clip16.mkv
deep=(vcodec=rawvideo pix_fmt=yuv422p16le mlt_image_format=yuv422p16 an=1)
melt -profile profile clip16.mkv -consumer avformat:plain16.nut "${deep[@]}" progressive=0 \
  top_field_first=1
pixels plain16.nut yuv422p16le plain16.yuv
ffmpeg -f rawvideo -pix_fmt yuv422p16le -s 720x480 -r 25 -i plain16.yuv -f yuv4mpegpipe \
  -strict -1 - | "$TOOL" -q --tap 4 --top 3 - tool16.y4m
pixels tool16.y4m yuv422p16le tool16.yuv
for threads in 0 3; do
  melt -profile profile clip16.mkv -filter rerezez tap=4 top=3 threads=$threads \
    -consumer avformat:melt16.nut "${deep[@]}" progressive=1
  pixels melt16.nut yuv422p16le melt16.yuv
  cmp -s melt16.yuv tool16.yuv || fail "melt, 16-bit frames, threads=$threads: not the tool's"
done
echo "mlt_filter: melt's renders equal the tool's frames"
