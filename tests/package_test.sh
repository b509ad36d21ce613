#!/usr/bin/env bash
# What scripts/package writes. The zip for the editor's users: its members, the sum it carries,
# its rerezez.auf the built DLL byte for byte, its two readme files as Windows readers need them.
# The Debian package: its fields and files, its DLL the built one, and the tool run from an
# unpacked copy; then the package installed with dpkg, because only an installed effect shows
# that the hosts find it where they look on its own: the installed rerezez runs, ffmpeg, with
# FREI0R_PATH unset, loads the effect from /usr/lib/frei0r-1 and gives the installed tool's
# picture, and GStreamer lists it. The package is purged at the end. Installing needs root (as
# in CI, on a machine that is thrown away); a machine where rerezez is installed already is left
# alone. Both skip. A package for another architecture (arm64) is checked unpacked, its tool run
# under qemu, and not installed.
#   package_test.sh PACKAGE.deb ZIP DLL
set -euo pipefail
deb=$1
zip=$2
dll=$3
fail() {
  echo "package_test: $*" >&2
  exit 1
}
for f in "$deb" "$zip"; do
  [ -f "$f" ] || fail "$f is missing: run scripts/package first"
done
[ -f "$dll" ] || fail "$dll is missing: build the win32 preset first"

scratch=$(mktemp -d)
ours=0  # whether this test installed the package and has to remove it
cleanup() {
  if [ $ours = 1 ] && dpkg-query -W rerezez >/dev/null 2>&1; then
    dpkg --purge rerezez >/dev/null || echo "package_test: dpkg --purge rerezez failed" >&2
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The zip, unpacked by a program that knows nothing of how it was written.
mkdir "$scratch/zip"
python3 -m zipfile -e "$zip" "$scratch/zip"
members=$(cd "$scratch/zip" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
[ "$members" = "README-ja.txt README.txt SHA256SUMS rerezez.auf " ] || fail "zip members: $members"
(cd "$scratch/zip" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS in the zip"
cmp "$scratch/zip/rerezez.auf" "$dll" || fail "the zip's rerezez.auf is not $dll"
for readme in README.txt README-ja.txt; do
  python3 "$(dirname "$0")/windows_text.py" "$scratch/zip/$readme" \
    "rerezez.auf $(dpkg-deb -f "$deb" Version)" || fail "the zip's $readme"
done

# Fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = rerezez ] || fail "Package: $(field Package)"
arch=${deb##*_}
arch=${arch%.deb}
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), not $arch"
[[ $(field Version) =~ ^[0-9]+\.[0-9]+ ]] || fail "Version: $(field Version)"
[[ $(field Depends) == *libpng16-16* ]] || fail "Depends lacks libpng16-16: $(field Depends)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"

# Files: exactly the install, owned by root.
expected=(./usr/bin/rerezez ./usr/lib/frei0r-1/rerezez.so ./usr/share/rerezez/README.md
  ./usr/share/rerezez/rerezez.auf)
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | LC_ALL=C sort)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[ "$files" = "$want" ] || fail "files differ from the install:"$'\n'"$files"$'\n'"expected:"$'\n'"$want"
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "owners: $owners"

# The DLL and the tool from an unpacked copy.
dpkg -x "$deb" "$scratch/root"
cmp "$scratch/root/usr/share/rerezez/rerezez.auf" "$dll" || fail "the package's rerezez.auf is not $dll"
emulator=()
[ "$arch" = arm64 ] && emulator=(qemu-aarch64)
"${emulator[@]}" "$scratch/root/usr/bin/rerezez" --help | grep -q -e --tap ||
  fail "the unpacked rerezez --help"
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  echo "package_test: $(basename "$deb") checked unpacked (not installed on this machine)"
  exit 0
fi

# Installed.
if [ "$(id -u)" != 0 ]; then
  echo "package_test: skipped installing the package: needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' rerezez 2>/dev/null | grep -q 'ok installed'; then
  echo "package_test: skipped installing the package: rerezez is installed on this machine"
  exit 77
fi
ours=1
# Another dpkg or apt-get may hold the lock for a while.
for try in $(seq 20); do
  dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 && break
  grep -q -i lock "$scratch/dpkg.log" && [ "$try" -lt 20 ] || {
    cat "$scratch/dpkg.log" >&2
    fail "dpkg -i $deb failed"
  }
  sleep 3
done
[ "$(command -v rerezez)" = /usr/bin/rerezez ] || fail "rerezez is not on the PATH as /usr/bin/rerezez"
/usr/bin/rerezez --help | grep -q -e --tap || fail "the installed rerezez --help"

[ -f /usr/lib/frei0r-1/rerezez.so ] || fail "no /usr/lib/frei0r-1/rerezez.so"
cd "$scratch"
mkdir home
quiet=(-nostdin -hide_banner -loglevel error -y)
ffmpeg "${quiet[@]}" -f lavfi -i testsrc2=size=96x61 -frames:v 1 -pix_fmt rgba in.png
# tap 3, top 8 lines, bottom 16 lines, packed arithmetic off. An empty HOME keeps
# ~/.frei0r-1 out of the search.
env -u FREI0R_PATH HOME="$scratch/home" ffmpeg -nostdin -hide_banner -loglevel debug -y \
  -i in.png -vf 'frei0r=filter_name=rerezez:filter_params=0.5|0.125|0.25|n' \
  -f rawvideo -pix_fmt rgba effect.rgba 2>ffmpeg.log || {
  cat ffmpeg.log >&2
  fail "ffmpeg did not run the installed effect"
}
found=$(sed -n "s/.*Looking for frei0r effect in '\(.*\)'.*/\1/p" ffmpeg.log | tail -n 1)
[ "$found" = /usr/lib/frei0r-1/rerezez.so ] || fail "ffmpeg took the effect from $found"
/usr/bin/rerezez --tap 3 --top 8 --bottom 16 --no-mmx in.png tool.png
ffmpeg "${quiet[@]}" -i tool.png -f rawvideo -pix_fmt rgba tool.rgba
cmp effect.rgba tool.rgba || fail "the installed effect and the installed tool differ"
# GStreamer looks in /usr/lib/frei0r-1 on its own too (a registry of its own: no cached scan).
env -u FREI0R_PATH HOME="$scratch/home" GST_REGISTRY="$scratch/gstreamer-registry.bin" \
  gst-inspect-1.0 frei0r-filter-ridizozu >/dev/null 2>&1 ||
  fail "GStreamer does not find the installed effect as frei0r-filter-ridizozu"
echo "package_test: $(basename "$deb") installs; rerezez runs, ffmpeg runs the effect from /usr/lib/frei0r-1 and GStreamer finds it"
