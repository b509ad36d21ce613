#!/usr/bin/env bash
# What scripts/package writes. The zip for the editor's users: its members, the sum it carries,
# its rerezez.auf the built DLL byte for byte, its two readme files as Windows readers need them,
# its licence the repository's. The zip for Kdenlive's and Shotcut's Windows builds: its
# rerezez.dll the built one, the editors' descriptions byte for byte and the licence as the
# repository holds them, the sums of every other member, the two readme files naming the
# folders the files go to. The Debian package: lintian finds no error and no warning in it;
# its fields and files, its DLL the built one, its copyright, changelog and manual page readable
# by Debian's tools, and the tool run from an unpacked copy; then the package installed with
# dpkg, because only an installed effect shows
# that the hosts find it where they look on its own: the installed rerezez runs, ffmpeg, with
# FREI0R_PATH unset, loads the effect from /usr/lib/frei0r-1 and gives the installed tool's
# picture, GStreamer lists it, and melt lists the MLT filter with its metadata. The package is
# purged at the end. Installing needs root (as in CI, on a machine that is thrown away); a
# machine where rerezez is installed already is left alone. Both skip. A package for another
# architecture (arm64) is checked unpacked, its tool run under qemu, and not installed.
#   package_test.sh PACKAGE.deb ZIP DLL WIN64-ZIP WIN64-DLL LICENSE
set -euo pipefail
deb=$1
zip=$2
dll=$3
zip64=$4
dll64=$5
licence=$6
root=$(cd "$(dirname "$0")/.." && pwd)
fail() {
  echo "package_test: $*" >&2
  exit 1
}
for f in "$deb" "$zip" "$zip64"; do
  [ -f "$f" ] || fail "$f is missing: run scripts/package first"
done
[ -f "$dll" ] || fail "$dll is missing: build the win32 preset first"
[ -f "$dll64" ] || fail "$dll64 is missing: build the win64 preset first"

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
[ "$members" = "LICENSE.txt README-ja.txt README.txt SHA256SUMS rerezez.auf " ] ||
  fail "zip members: $members"
(cd "$scratch/zip" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS in the zip"
cmp "$scratch/zip/rerezez.auf" "$dll" || fail "the zip's rerezez.auf is not $dll"
for readme in README.txt README-ja.txt; do
  python3 "$(dirname "$0")/windows_text.py" "$scratch/zip/$readme" \
    "rerezez.auf $(dpkg-deb -f "$deb" Version)" || fail "the zip's $readme"
done
# The licence as the repository holds it, in Windows line ends after a byte order mark.
tail -c +4 "$scratch/zip/LICENSE.txt" | tr -d '\r' | cmp - "$licence" ||
  fail "the zip's LICENSE.txt is not $licence"

# Debian's rules: any error or warning fails (pedantic and informational tags are advice).
# --tag-display-limit 0: every instance of a tag is shown.
command -v lintian >/dev/null || fail "lintian is not installed: bash scripts/test installs it"
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
if grep -E '^[EW]: ' "$scratch/lintian.log" >&2; then
  fail "lintian reports the errors and warnings above on $(basename "$deb")"
fi

# The Windows effect's zip. Its members: the DLL, the readme files and the sums, and each of the
# repository's files below under its name in the zip.
mkdir "$scratch/zip64"
python3 -m zipfile -e "$zip64" "$scratch/zip64"
declare -A sources=([rerezez.dll]=$dll64)
for f in "$root"/frei0r/editors/kdenlive/*.xml; do
  if [ -f "$f" ]; then sources[kdenlive/$(basename "$f")]=$f; fi
done
for f in "$root"/frei0r/editors/shotcut/rerezez/*; do
  if [ -f "$f" ]; then sources[shotcut/rerezez/$(basename "$f")]=$f; fi
done
members=$(cd "$scratch/zip64" && find . -type f -printf '%P\n' | LC_ALL=C sort)
want=$(printf '%s\n' "${!sources[@]}" LICENSE.txt README.txt README-ja.txt SHA256SUMS |
  LC_ALL=C sort)
[ "$members" = "$want" ] ||
  fail "$(basename "$zip64") members:"$'\n'"$members"$'\n'"expected:"$'\n'"$want"
for name in "${!sources[@]}"; do
  cmp "$scratch/zip64/$name" "${sources[$name]}" || fail "the zip's $name is not ${sources[$name]}"
done
tail -c +4 "$scratch/zip64/LICENSE.txt" | tr -d '\r' | cmp - "$licence" ||
  fail "$(basename "$zip64")'s LICENSE.txt is not $licence"
summed=$(awk '{ print $2 }' "$scratch/zip64/SHA256SUMS" | LC_ALL=C sort)
[ "$summed" = "$(grep -vx SHA256SUMS <<<"$members")" ] ||
  fail "SHA256SUMS in $(basename "$zip64") does not list every other member: $summed"
(cd "$scratch/zip64" && sha256sum --quiet -c SHA256SUMS) ||
  fail "sha256sum -c SHA256SUMS in $(basename "$zip64")"
for readme in README.txt README-ja.txt; do
  python3 "$(dirname "$0")/windows_text.py" "$scratch/zip64/$readme" \
    "rerezez $(dpkg-deb -f "$deb" Version) for Kdenlive and Shotcut on 64-bit Windows" \
    'lib\frei0r-1' '%APPDATA%\kdenlive\effects' 'share\shotcut\qml\filters' ||
    fail "$(basename "$zip64")'s $readme"
done

# Fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = rerezez ] || fail "Package: $(field Package)"
arch=${deb##*_}
arch=${arch%.deb}
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture), not $arch"
[[ $(field Version) =~ ^[0-9]+\.[0-9]+ ]] || fail "Version: $(field Version)"
[[ $(field Depends) == *libpng16-16* ]] || fail "Depends lacks libpng16-16: $(field Depends)"
# Only MLT loads the MLT filter: the tool needs none of MLT.
[[ $(field Depends) != *libmlt* ]] || fail "Depends names MLT: $(field Depends)"
[ "$(field Enhances)" = libmlt7 ] || fail "Enhances: $(field Enhances)"
[ -n "$(field Description)" ] || fail "no Description"
# A name and an address at a domain (not a person's, not localhost).
address='^[^@<]+ <[a-z]+@[a-z0-9-]+(\.[a-z0-9-]+)*\.[a-z]+>$'
[[ $(field Maintainer) =~ $address ]] || fail "Maintainer: $(field Maintainer)"

# Files: exactly the install, owned by root.
expected=(./usr/bin/rerezez ./usr/lib/frei0r-1/rerezez.so ./usr/share/rerezez/rerezez.auf
  ./usr/share/doc/rerezez/README.md ./usr/share/doc/rerezez/changelog.gz
  ./usr/share/doc/rerezez/copyright ./usr/share/man/man1/rerezez.1.gz)
# The MLT filter and its metadata, in the folders Debian's MLT 7 reads for this architecture.
multiarch=$(dpkg-architecture -a "$arch" -q DEB_HOST_MULTIARCH)
expected+=("./usr/lib/$multiarch/mlt-7/libmltrerezez.so" ./usr/share/mlt-7/rerezez/filter_rerezez.yml)
# The editors' descriptions, in the folders Debian's Kdenlive and Shotcut read.
expected+=(./usr/share/kdenlive/effects/frei0r_rerezez.xml
  ./usr/share/shotcut/qml/filters/rerezez/meta.qml ./usr/share/shotcut/qml/filters/rerezez/ui.qml
  ./usr/share/kdenlive/effects/rerezez.xml ./usr/share/shotcut/qml/filters/rerezez_mlt/meta.qml
  ./usr/share/shotcut/qml/filters/rerezez_mlt/ui.qml)
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | LC_ALL=C sort)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
[ "$files" = "$want" ] || fail "files differ from the install:"$'\n'"$files"$'\n'"expected:"$'\n'"$want"
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "owners: $owners"

# The DLL and the tool from an unpacked copy.
dpkg -x "$deb" "$scratch/root"
# The editors' descriptions are the repository's, byte for byte.
for described in frei0r/editors/kdenlive/frei0r_rerezez.xml:kdenlive/effects/frei0r_rerezez.xml \
  frei0r/editors/shotcut/rerezez/meta.qml:shotcut/qml/filters/rerezez/meta.qml \
  frei0r/editors/shotcut/rerezez/ui.qml:shotcut/qml/filters/rerezez/ui.qml \
  mlt/editors/kdenlive/rerezez.xml:kdenlive/effects/rerezez.xml \
  mlt/editors/shotcut/rerezez_mlt/meta.qml:shotcut/qml/filters/rerezez_mlt/meta.qml \
  mlt/editors/shotcut/rerezez_mlt/ui.qml:shotcut/qml/filters/rerezez_mlt/ui.qml; do
  cmp "$scratch/root/usr/share/${described#*:}" "$root/${described%%:*}" ||
    fail "the package's /usr/share/${described#*:} is not ${described%%:*}"
done
cmp "$scratch/root/usr/share/rerezez/rerezez.auf" "$dll" || fail "the package's rerezez.auf is not $dll"
emulator=()
[ "$arch" = arm64 ] && emulator=(qemu-aarch64)
"${emulator[@]}" "$scratch/root/usr/bin/rerezez" --help | grep -q -e --tap ||
  fail "the unpacked rerezez --help"
# The changelog's newest entry is this version; the manual page renders without a warning.
changes=$(cd "$scratch/root/usr/share/doc/rerezez" && gzip -dc changelog.gz >changelog &&
  dpkg-parsechangelog -l changelog -S Version) || fail "dpkg-parsechangelog cannot read changelog.gz"
[ "$changes" = "$(field Version)" ] || fail "changelog.gz is of version $changes, not $(field Version)"
warnings=$(MANWIDTH=80 man --warnings -l "$scratch/root/usr/share/man/man1/rerezez.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page: $warnings"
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
# melt finds the MLT filter and its metadata where it looks for modules on its own.
env -u MLT_REPOSITORY -u MLT_DATA melt -query filter=rerezez 2>/dev/null |
  grep -q '^identifier: rerezez' || fail "melt -query filter=rerezez does not find the installed filter"
echo "package_test: $(basename "$deb") installs; rerezez runs, ffmpeg runs the effect from /usr/lib/frei0r-1, GStreamer and melt find theirs"
