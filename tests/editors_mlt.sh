#!/usr/bin/env bash
# The MLT filter rerezez in Kdenlive and Shotcut, with their descriptions in mlt/editors/:
# - the descriptions: qmllint passes Shotcut's QML; Kdenlive's XML and Shotcut's QML name the
#   service, every parameter of the filter's metadata (but threads, left at its default) with its
#   range and default, and the words a search for the filter uses (interlace, deinterlace, comb);
# - a Kdenlive project and a Shotcut project holding the filter on a clip stored top field first
#   and marked so, in a progressive profile (the clip as the editors open it), render through melt
#   the same as each other and as the tool filters the stored frames, byte for byte; with the
#   filter switched off both render MLT's deinterlaced frames, not the stored ones;
# - Kdenlive and Shotcut under Xvfb open both projects with the filter's controls and no
#   complaint, and list the filter when "interlace" is typed into their effect search.
# The editors run with fresh home and config folders, bounded in time, each ended by its process
# id. Without the built module, only the descriptions are checked (against mlt/filter_rerezez.yml)
# and the script says so and exits 77 (skipped).
# Usage: editors_mlt.sh MODULE PATH/rerezez SOURCE_DIR [SCREENSHOT_DIR]
# MODULE is the built libmltrerezez.so (its metadata beside it in data/rerezez/, as the build
# puts it) or "" when it was not built. With SCREENSHOT_DIR, the editors' windows are written
# there: kdenlive-interlaced-off.png, -on.png, kdenlive-search.png, and the same for Shotcut.
set -euo pipefail
MODULE=${1:+$(realpath -m "$1")}
TOOL=$(realpath "$2")
SOURCE=$(realpath "$3")
SHOTS=${4:-}
[ -z "$SHOTS" ] || SHOTS=$(cd "$SHOTS" && pwd)
EDITORS=$SOURCE/mlt/editors
FIXTURES=$SOURCE/tests/fixtures/editors
for program in melt ffmpeg qmllint python3 kdenlive shotcut xvfb-run xdotool import dbus-launch; do
  command -v "$program" >/dev/null || {
    echo "editors_mlt: skipped: $program is not installed (scripts/test installs it)"
    exit 77
  }
done
python3 -c 'import yaml' 2>/dev/null || {
  echo "editors_mlt: skipped: python3-yaml is not installed (scripts/test installs it)"
  exit 77
}
source "$SOURCE/tests/scratch.sh"
source "$SOURCE/tests/mlt_scratch.sh"

# --- MLT with this build's module beside Debian's own, and nothing installed elsewhere -------
metadata=
if [ -n "$MODULE" ] && [ -f "$MODULE" ]; then
  use_module "$MODULE" "$(dirname "$MODULE")/data"
  timeout 60 melt -query filter=rerezez 2>/dev/null </dev/null | sed -n '/^---/,$p' >metadata.yml
  grep -q '^identifier: rerezez' metadata.yml || fail "melt -query filter=rerezez does not list the filter"
  metadata=metadata.yml
elif [ -f "$SOURCE/mlt/filter_rerezez.yml" ]; then
  cp "$SOURCE/mlt/filter_rerezez.yml" metadata.yml
  metadata=metadata.yml
fi

# --- The descriptions -----------------------------------------------------------------------
qmllint "$EDITORS"/shotcut/rerezez_mlt/*.qml || fail "qmllint on Shotcut's description"
python3 - "$EDITORS" "$metadata" <<'EOF' || fail "the editors' descriptions"
import re, sys
import xml.etree.ElementTree as ET
import yaml

editors, metadata = sys.argv[1], sys.argv[2]
words = ("interlace", "deinterlace", "comb")

def squash(text):  # as Kdenlive's search compares: letters, digits and spaces only, any case
    return re.sub(r"[^a-z0-9\s]", "", text.lower())

effect = ET.parse(f"{editors}/kdenlive/rerezez.xml").getroot()
assert effect.get("tag") == "rerezez", effect.get("tag")
# The service's own id: the description replaces the entry Kdenlive makes from the metadata.
assert effect.get("id") == "rerezez", effect.get("id")
name = effect.findtext("name")
for word in words:
    assert word in squash(name), f"Kdenlive's search for {word!r} misses {name!r}"
kdenlive = {p.get("name"): p for p in effect.findall("parameter")}

meta = open(f"{editors}/shotcut/rerezez_mlt/meta.qml").read()
ui = open(f"{editors}/shotcut/rerezez_mlt/ui.qml").read()
assert re.search(r"mlt_service:\s*'rerezez'", meta), "Shotcut's meta.qml names another service"
searched = " ".join(re.findall(r"(?:name|keywords):\s*qsTr\('([^']*)'", meta)).lower()
for word in words:
    assert word in searched, f"Shotcut's search for {word!r} misses {searched!r}"
# Shotcut's controls: each slider block, the parameter it sets and its range; each undo
# button's value; the Preset row's parameters.
sliders = {}
for block in re.findall(r"Shotcut\.SliderSpinner \{(.*?)\n        \}", ui, re.S):
    name_ = re.search(r"setParameter\('(\w+)'", block).group(1)
    # The filter takes the control's value as it stands, in its own units.
    assert re.search(r"setParameter\('\w+', value\)", block), f"Shotcut converts {name_}"
    low = float(re.search(r"minimumValue: (\S+)", block).group(1))
    high = float(re.search(r"maximumValue: (\S+)", block).group(1))
    sliders[name_] = (low, high)
undo = {m.group(1): m.group(2) for m in re.finditer(r"onClicked: (\w+)\.(?:value|checked) = (\S+)", ui)}
preset = re.search(r"property var parameters: \[([^\]]*)\]", ui).group(1)
preset = [p.strip(" '") for p in preset.split(",")]

if not metadata:
    print("editors_mlt: the descriptions' parameters not compared: no module and no mlt/filter_rerezez.yml")
    sys.exit(0)
described = yaml.safe_load(open(metadata))
assert described["identifier"] == "rerezez"
# threads only splits the work: the editors leave it at its default, one thread per frame.
parameters = [p for p in described["parameters"] if p["identifier"] != "threads"]
names = [p["identifier"] for p in parameters]
assert list(kdenlive) == names, f"Kdenlive's {list(kdenlive)} against the metadata's {names}"
assert preset == names, f"Shotcut's Preset row {preset} against the metadata's {names}"
for p in parameters:
    n, low, high, default = p["identifier"], p["minimum"], p["maximum"], p["default"]
    k = kdenlive[n]
    if k.get("type") == "list":
        values = [int(v) for v in k.get("paramlist").split(";")]
        assert values == list(range(low, high + 1)), f"Kdenlive's {n} list {values}"
        shown = k.findtext("paramlistdisplay").split(",")
        assert len(shown) == len(values), f"Kdenlive's {n} shows {shown}"
        if n == "tap":  # the filter length beside each value
            for value, text in zip(values, shown):
                assert f"{2 * value + 3} taps" in text, f"Kdenlive's tap {value} shows {text!r}"
    elif k.get("type") == "bool":
        assert (low, high) == (0, 1), f"{n} is a box in Kdenlive, {low}..{high} in the filter"
    else:
        assert k.get("factor") is None, f"Kdenlive scales {n}: the filter takes its own units"
        assert (float(k.get("min")), float(k.get("max"))) == (low, high), f"Kdenlive's {n} range"
    assert float(k.get("default")) == default, f"Kdenlive's {n} default {k.get('default')}"
    if n in sliders:
        assert sliders[n] == (low, high), f"Shotcut's {n} range {sliders[n]}"
        reset = undo[{"tap": "tapSlider", "top": "topSlider", "bottom": "bottomSlider"}[n]]
        assert float(reset) == default, f"Shotcut resets {n} to {reset}"
    else:
        assert n == "mmx" and (low, high) == (0, 1), f"Shotcut has no control for {n}"
        assert (undo["mmxCheckBox"] == "true") == (default == 1), "Shotcut resets MMX wrongly"
EOF

if [ -z "${MLT_REPOSITORY:-}" ]; then
  echo "editors_mlt: the descriptions pass; skipped the renders and the editors: the MLT" \
    "module was not built (${MODULE:-no path given})"
  exit 77
fi

# --- The clip: stored top field first and marked so, lossless 4:2:2 H.264 -------------------
# Two fields of a 60-field scene a frame, with a white box moving 16 pixels a field: a comb
# at every edge that moves.
W=720
H=480
FRAMES=20
scene="testsrc2=size=${W}x$H:rate=60000/1001[scene];color=white:size=120x200:rate=60000/1001[box]"
ffmpeg -f lavfi -i "$scene;[scene][box]overlay=x='mod(t*960,600)':y=140:shortest=1" \
  -frames:v $FRAMES -vf "tinterlace=interleave_top,setsar=1,format=yuv422p" \
  -c:v libx264 -qp 0 -flags +ildct+ilme -x264-params tff=1 -field_order tt clip.mkv
# The stored frames and the tool's pictures of them at tap 3, 8 lines at the top.
ffmpeg -i clip.mkv -f rawvideo -pix_fmt yuv422p stored.yuv
ffmpeg -i clip.mkv -f yuv4mpegpipe -pix_fmt yuv422p - | "$TOOL" -q --tap 3 --top 8 - tool.y4m
ffmpeg -i tool.y4m -f rawvideo -pix_fmt yuv422p tool.yuv
[ "$(stat -c %s stored.yuv)" = $((W * H * 2 * FRAMES)) ] || fail "the clip has not $FRAMES frames"

project() {  # FIXTURE DISABLE OUTPUT: a fixture with this clip, the filter on (0) or off (1)
  sed -e "s|@CLIP@|$SCRATCH/clip.mkv|" -e "s|@LENGTH@|$FRAMES|" -e "s|@LAST@|$((FRAMES - 1))|" \
    -e "s|@DISABLE@|$2|" "$FIXTURES/$1" >"$3"
}
# melt's rendering of a project to raw 4:2:2 at the clip's size, square pixels, no rescaling and
# no frame dropped however busy the machine is (real_time=-1).
render() {  # PROJECT OUTPUT
  rm -f "$2"
  timeout 120 melt "$1" -consumer "avformat:$2" f=rawvideo vcodec=rawvideo pix_fmt=yuv422p \
    width=$W height=$H rescale=none sample_aspect_num=1 sample_aspect_den=1 progressive=1 \
    real_time=-1 2>/dev/null </dev/null || fail "melt $1 ended with $?"
  [ -s "$2" ] || fail "melt wrote nothing for $1"
}
first_difference() {  # A B: the first frame where they differ, or nothing
  local byte
  byte=$(cmp "$1" "$2" 2>/dev/null | sed -n 's/.*byte \([0-9]*\),.*/\1/p')
  [ -z "$byte" ] || echo "frame $(((byte - 1) / (W * H * 2)))"
}
for state in 0 1; do
  project native.kdenlive $state "kdenlive-$state.kdenlive"
  project native.mlt $state "shotcut-$state.mlt"
  render "kdenlive-$state.kdenlive" "kdenlive-$state.yuv"
  render "shotcut-$state.mlt" "shotcut-$state.yuv"
  difference=$(first_difference "kdenlive-$state.yuv" "shotcut-$state.yuv")
  [ -z "$difference" ] || fail "filter $([ $state = 0 ] && echo on || echo off): the Kdenlive" \
    "and the Shotcut project differ from $difference on"
done
difference=$(first_difference kdenlive-0.yuv tool.yuv)
[ -z "$difference" ] || fail "the projects with the filter on: $difference is not the tool's"
cmp -s kdenlive-1.yuv stored.yuv &&
  fail "the projects with the filter off give the stored fields: the clip is not taken as interlaced"

# --- The editors under Xvfb -----------------------------------------------------------------
source "$SOURCE/tests/editor_homes.sh"
# Runs under xvfb-run: starts the editor, waits for its window of class CLASS and for READY in
# its log (the project loaded), sizes the window to the screen, plays STEPS (click X Y, type
# TEXT, shot FILE: the window as a PNG), and ends the editor by its process id.
{
  printf 'source %q\n' "$SOURCE/tests/editor_process.sh"
  cat <<'EOF'
set -u
log=$1 class=$2 ready=$3 steps=$4
shift 4
start_editor "$log" "$class" "$ready" "$@"
if [ -n "$window" ]; then
  sleep 5  # the window settles
  # The largest window of the editor, its main window, made the size of the screen.
  window=$(for w in $(xdotool search --onlyvisible --class "$class"); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "$((WIDTH * HEIGHT)) $w"
  done | sort -n | tail -n 1 | cut -d' ' -f2)
  xdotool windowmove "$window" 0 0 windowsize "$window" 1600 1000
  sleep 5  # the layout follows, the monitor shows the frame
  while read -r step argument; do
    case $step in
      click) xdotool mousemove ${argument} click 1 ;;
      type) xdotool type --delay 100 "$argument" ;;
      # No time stamps in the file: a new picture differs from the last only where the editor does.
      shot) import -window root -crop 1600x1000+0+0 +repage -define png:exclude-chunks=date,time \
        "$argument" ;;
    esac
    sleep 3
  done <"$steps"
  echo "window shown" >>"$log"
fi
end_editor
exit 0
EOF
} >editor_run.sh
under_xvfb() {  # LOG CLASS READY STEPS COMMAND...
  # Kdenlive needs a message bus: with none given, it starts one on the X display (dbus-launch),
  # which ends with the display.
  timeout 200 xvfb-run -a -s "-screen 0 1600x1000x24" bash editor_run.sh "$@" \
    >/dev/null 2>&1 || true
  grep -q "window shown" "$1" || {
    tail -n 20 "$1" >&2
    fail "$5 showed no window"
  }
}
shot() { [ -z "$SHOTS" ] || echo "shot $SHOTS/$1"; }

# Kdenlive, the description in the per-user folder. The points are those of Kdenlive's first
# layout in a window of 1600x1000: the clip on the timeline, the effect stack's tab, the Effects
# tab and its search field.
for state in 1 0; do
  name=$([ $state = 0 ] && echo on || echo off)
  fresh_home "$SCRATCH/kdenlive-home"
  mkdir -p "$SCRATCH/kdenlive-home/.local/share/kdenlive/effects"
  cp "$EDITORS/kdenlive/rerezez.xml" "$SCRATCH/kdenlive-home/.local/share/kdenlive/effects/"
  {
    echo "click 176 565"
    echo "click 1362 952"
    shot "kdenlive-interlaced-$name.png"
    if [ $state = 0 ]; then
      echo "click 213 392"
      echo "click 173 77"
      echo "type interlace"
      shot kdenlive-search.png
    fi
  } >kdenlive-steps
  in_home "$SCRATCH/kdenlive-home" under_xvfb "kdenlive-$name.log" kdenlive \
    'END parsing of  "rerezez"' kdenlive-steps kdenlive "$SCRATCH/kdenlive-$state.kdenlive"
  for value in '"tap"  to  "3"' '"top"  to  "8"'; do
    grep -qF "\"rerezez\" : Setting parameter  $value" "kdenlive-$name.log" ||
      fail "Kdenlive's log does not show the project's filter set ($value)"
  done
  if grep -i -E "missing effect|plugin not available.*rerezez|rerezez.*(invalid|removed|not found|error)|(parse|parsing) error" \
    "kdenlive-$name.log"; then
    fail "Kdenlive complains about the filter"
  fi
done

# Shotcut reads filter descriptions only beside its program: a copy in a tree of its own.
app=$SCRATCH/shotcut
shotcut_tree "$app" rerezez_mlt
# The points: the timeline's zoom to fit, the clip on it, the Filters tab, its add button.
for state in 1 0; do
  name=$([ $state = 0 ] && echo on || echo off)
  fresh_home "$SCRATCH/shotcut-home"
  {
    echo "click 933 766"
    echo "click 400 858"
    echo "click 103 710"
    shot "shotcut-interlaced-$name.png"
    if [ $state = 0 ]; then
      echo "click 21 288"
      echo "type interlace"
      shot shotcut-search.png
    fi
  } >shotcut-steps
  in_home "$SCRATCH/shotcut-home" under_xvfb "shotcut-$name.log" shotcut \
    'added filter "Deinterlace: Ridizozu"' shotcut-steps "$app/bin/shotcut" \
    "$SCRATCH/shotcut-$state.mlt"
  if grep -E 'filters/rerezez_mlt/.*(Error|error|is not a type|Cannot)|rerezez_mlt.*qml:[0-9]+' \
    "shotcut-$name.log"; then
    fail "Shotcut complains about the description"
  fi
done
echo "the descriptions pass; the Kdenlive and the Shotcut project render as the tool and as each" \
  "other; Kdenlive and Shotcut load the filter"
