#!/usr/bin/env bash
# rerezez.so in the editors built on MLT, and in MLT's own ways of calling it:
# - the editors' descriptions: Shotcut's QML passes qmllint, and Kdenlive's XML names the
#   effect's service and exactly its parameters;
# - melt with slice threads (threads=2): one instance updated from two threads at once, each
#   band as the tool filters that band alone, on every frame, in repeated runs;
# - melt on a clip marked top field first: with force_progressive=1, or an interlaced output,
#   the effect gets the fields as stored and gives the tool's pictures of them; a progressive
#   output without either gives the effect frames deinterlaced first;
# - Kdenlive under Xvfb with the description in the per-user folder loads a project that uses
#   the effect at tap 3, top 8 with no complaint, and melt renders that project as the tool;
# - Shotcut under Xvfb with the description in its filter folder lists the filter.
# The editors run with fresh home and config folders, bounded in time, and are ended by their
# process id.
# Usage: editors.sh PATH/rerezez.so PATH/rerezez SOURCE_DIR [SCREENSHOT_DIR]
# With SCREENSHOT_DIR, the editors' windows showing the effect's controls are written there as
# kdenlive.png and shotcut.png.
set -euo pipefail
EFFECT=$(realpath "$1")
TOOL=$(realpath "$2")
SOURCE=$(realpath "$3")
SHOTS=${4:-}
[ -z "$SHOTS" ] || SHOTS=$(cd "$SHOTS" && pwd)
EDITORS=$SOURCE/frei0r/editors
FIXTURES=$SOURCE/tests/fixtures/editors
for program in melt ffmpeg qmllint kdenlive shotcut xvfb-run xdotool import dbus-launch; do
  command -v "$program" >/dev/null || {
    echo "editors: skipped: $program is not installed (scripts/test installs it)"
    exit 77
  }
done
# Only this build's effect: an installed copy elsewhere on the path would hide it.
source "$SOURCE/tests/host_scratch.sh"
# Bounded: a melt that hangs fails the test with its command line.
melt() { timeout 120 melt "$@" 2>/dev/null </dev/null || fail "melt $* ended with $?"; }
W=720
H=576

# --- The descriptions -----------------------------------------------------------------------
qmllint "$EDITORS"/shotcut/rerezez/*.qml || fail "qmllint on Shotcut's description"
# MLT lists the effect's parameters by number, with their names as titles.
parameters=$(melt -query filter=frei0r.rerezez | sed -n 's/^    title: //p' | tr '\n' ' ')
python3 - "$EDITORS/kdenlive/frei0r_rerezez.xml" "$parameters" <<'EOF' || fail "Kdenlive's description"
import sys
import xml.etree.ElementTree as ET
effect = ET.parse(sys.argv[1]).getroot()
names = [p.get("name") for p in effect.findall("parameter")]
assert effect.get("tag") == "frei0r.rerezez", effect.get("tag")
# The id of the entry Kdenlive makes from MLT's metadata, which this description replaces.
assert effect.get("id") == "frei0r.rerezez", effect.get("id")
assert names == sys.argv[2].split(), f"{names} against the effect's {sys.argv[2]}"
EOF

# --- Clips: RGBA stored losslessly, so that MLT hands the effect the stored pixels ------------
# Every other line of red inverted, as interlaced footage combs.
comb="geq=r='if(mod(Y,2),255-r(X,Y),r(X,Y))':g='g(X,Y)':b='b(X,Y)':a=255"
ffmpeg -f lavfi -i "testsrc2=size=${W}x$H:rate=25" -frames:v 25 -vf "format=rgba,$comb" \
  -c:v png clip.mkv
# melt's rendering of frames to raw RGBA at the clip's size, square pixels, no rescaling, and
# no frame dropped however busy the machine is (real_time=-1).
render() {  # OUTPUT CONSUMER-PROPERTIES... -- PRODUCER-AND-FILTERS...
  local output=$1 consumer=()
  shift
  rm -f "$output"
  while [ "$1" != -- ]; do
    consumer+=("$1")
    shift
  done
  shift
  melt "$@" -consumer "avformat:$output" f=rawvideo vcodec=rawvideo pix_fmt=rgba width=$W \
    height=$H rescale=none sample_aspect_num=1 sample_aspect_den=1 real_time=-1 "${consumer[@]}"
  [ -s "$output" ] || fail "melt wrote nothing for $*"
}
# The tool on raw RGBA frames, cut into BANDS bands of equal height, each filtered alone.
tool_frames() {  # INPUT.rgba BANDS OUTPUT.rgba TOOL-OPTIONS...
  local input=$1 bands=$2 output=$3 band inputs=() stack
  shift 3
  local height=$((H / bands))
  rm -rf frames filtered && mkdir frames filtered
  for ((band = 0; band < bands; ++band)); do
    ffmpeg -f rawvideo -pix_fmt rgba -s ${W}x$H -i "$input" \
      -vf "crop=$W:$height:0:$((band * height))" "frames/$band-%03d.png"
  done
  for frame in frames/*.png; do "$TOOL" -q "$@" "$frame" "filtered/${frame#frames/}"; done
  for ((band = 0; band < bands; ++band)); do inputs+=(-i "filtered/$band-%03d.png"); done
  stack=$([ "$bands" = 1 ] && echo null || echo "vstack=inputs=$bands")
  ffmpeg "${inputs[@]}" -filter_complex "$stack" -f rawvideo -pix_fmt rgba "$output"
}
# The first frame where two renderings differ, or nothing.
first_difference() {
  local byte
  byte=$(cmp "$1" "$2" 2>/dev/null | sed -n 's/.*byte \([0-9]*\),.*/\1/p')
  [ -z "$byte" ] || echo "frame $(((byte - 1) / (W * H * 4)))"
}

# --- melt's slice threads -------------------------------------------------------------------
# MLT cuts each frame into `threads` bands (at most one per processor, MLT_SLICES_COUNT) and
# calls one instance, constructed at the band's height, from that many threads at once. Each
# band is filtered as a picture of its own, with its own edges and its own top band.
render raw.rgba progressive=1 -- clip.mkv
tool_frames raw.rgba 2 bands.rgba --tap 3 --top 8
for run in 1 2 3; do
  MLT_SLICES_COUNT=2 render threads.rgba progressive=1 -- clip.mkv \
    -filter frei0r.rerezez tap=0.5 top=0.125 threads=2
  difference=$(first_difference threads.rgba bands.rgba)
  [ -z "$difference" ] || fail "melt threads=2, run $run: $difference is not the tool's bands"
done

# --- Interlaced clips -----------------------------------------------------------------------
ffmpeg -f lavfi -i "testsrc2=size=${W}x$H:rate=25" -frames:v 5 -vf format=yuv420p \
  -c:v mpeg2video -q:v 2 -flags +ilme+ildct -top 1 -field_order tt tff.mkv
# MLT converts the stored YUV to RGBA as the frame is marked (an interlaced frame's chroma by
# fields), so each case has the frames without the effect, as that case gives them, beside it.
interlace_case() {  # WHAT CONSUMER-PROPERTY PRODUCER-PROPERTIES...
  local what=$1 consumer=$2 difference
  shift 2
  render frames.rgba "$consumer" -- tff.mkv "$@"
  tool_frames frames.rgba 1 tool.rgba --tap 3
  render effect.rgba "$consumer" -- tff.mkv "$@" -filter frei0r.rerezez tap=0.5
  difference=$(first_difference effect.rgba tool.rgba)
  [ -z "$difference" ] || fail "$what: $difference is not the tool's"
}
interlace_case "force_progressive=1" progressive=1 force_progressive=1
cp frames.rgba stored.rgba
interlace_case "an interlaced output" progressive=0
# Otherwise MLT deinterlaces before the effect, which then smooths a deinterlaced picture.
interlace_case "a progressive output" progressive=1
cmp -s frames.rgba stored.rgba && fail "a progressive output got the stored fields, not deinterlaced"

# --- The editors under Xvfb -----------------------------------------------------------------
source "$SOURCE/tests/editor_homes.sh"
# Runs under xvfb-run: starts the editor, waits for its window of class CLASS and for READY in
# its log (the project loaded), shows the effect's controls by clicking at the points given when
# a screenshot is wanted, takes it, and ends the editor by its process id.
{
  printf 'source %q\n' "$SOURCE/tests/editor_process.sh"
  cat <<'EOF'
set -u
log=$1 class=$2 shot=$3 clicks=$4 ready=$5
shift 5
start_editor "$log" "$class" "$ready" "$@"
if [ -n "$window" ]; then
  sleep 5  # the rest of the window settles
  if [ -n "$shot" ]; then
    for point in $clicks; do
      xdotool mousemove ${point/,/ } click 1
      sleep 3
    done
    # The largest window of the editor: its main window.
    geometry=$(for w in $(xdotool search --onlyvisible --class "$class"); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      echo "$((WIDTH * HEIGHT)) ${WIDTH}x$HEIGHT+$X+$Y"
    done | sort -n | tail -n 1 | cut -d' ' -f2)
    # No time stamps in the file: a new picture differs from the last only where the editor does.
    import -window root -crop "$geometry" +repage -define png:exclude-chunks=date,time "$shot"
  fi
  echo "window shown" >>"$log"
fi
end_editor
exit 0
EOF
} >editor_run.sh
under_xvfb() {  # LOG CLASS SCREENSHOT CLICKS READY COMMAND...
  # Kdenlive needs a message bus: with none given, it starts one on the X display (dbus-launch),
  # which ends with the display.
  timeout 150 xvfb-run -a -s "-screen 0 1600x1000x24" bash editor_run.sh "$@" \
    >/dev/null 2>&1 || true
  grep -q "window shown" "$1" || {
    tail -n 20 "$1" >&2
    fail "$6 showed no window"
  }
}

# Kdenlive, the description in the per-user folder. The project holds the effect at tap 3, top
# 8: its log shows the parameters set and no complaint about the effect.
fresh_home "$SCRATCH/kdenlive-home"
mkdir -p "$SCRATCH/kdenlive-home/.local/share/kdenlive/effects"
cp "$EDITORS/kdenlive/frei0r_rerezez.xml" "$SCRATCH/kdenlive-home/.local/share/kdenlive/effects/"
sed -e "s|@CLIP@|$SCRATCH/clip.mkv|" -e "s|@LENGTH@|25|" -e "s|@LAST@|24|" \
  "$FIXTURES/project.kdenlive" >project.kdenlive
in_home "$SCRATCH/kdenlive-home" under_xvfb kdenlive.log kdenlive "${SHOTS:+$SHOTS/kdenlive.png}" \
  "181,576 806,711" 'END parsing of  "frei0r.rerezez"' kdenlive "$SCRATCH/project.kdenlive"
for value in '"tap"  to  "0.5"' '"top"  to  "0.125"'; do
  grep -qF "\"frei0r.rerezez\" : Setting parameter  $value" kdenlive.log ||
    fail "Kdenlive's log does not show the project's effect set ($value)"
done
if grep -i -E "missing effect|rerezez.*(invalid|removed|not found|error)|(parse|parsing) error" \
  kdenlive.log; then
  fail "Kdenlive complains about the effect"
fi
# The same project rendered by melt: the tool's pictures of the clip's frames.
render kdenlive.rgba progressive=1 -- project.kdenlive
tool_frames raw.rgba 1 tool.rgba --tap 3 --top 8
difference=$(first_difference kdenlive.rgba tool.rgba)
[ -z "$difference" ] || fail "melt on the Kdenlive project: $difference is not the tool's"

# Shotcut reads filter descriptions only beside its program: a copy in a tree of its own.
app=$SCRATCH/shotcut
shotcut_tree "$app" rerezez
sed -e "s|@CLIP@|$SCRATCH/clip.mkv|" -e "s|@LAST@|24|" "$FIXTURES/clip.mlt" >clip.mlt
fresh_home "$SCRATCH/shotcut-home"
# The Filters tab, after which the clip's filter shows its controls.
in_home "$SCRATCH/shotcut-home" under_xvfb shotcut.log shotcut "${SHOTS:+$SHOTS/shotcut.png}" \
  "103,396" 'added filter "Ridizozu"' "$app/bin/shotcut" "$SCRATCH/clip.mlt"
grep -qF 'added filter "Ridizozu"' shotcut.log || fail "Shotcut's log does not list Ridizozu"
if grep -E 'filters/rerezez/.*(Error|error|is not a type|Cannot)|rerezez.*qml:[0-9]+' shotcut.log; then
  fail "Shotcut complains about the description"
fi
echo "the descriptions pass; melt's slices and fields give the tool's pictures; Kdenlive and" \
  "Shotcut load the effect"
