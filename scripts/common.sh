# Shared by the scripts: install what is missing, then build the presets.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

# Debian packages every build needs: the four compilers (Linux x86-64 and i386, 32- and 64-bit
# Windows), qemu-i386 for 32-bit code, CMake.
BUILD_PACKAGES=(cmake ninja-build g++ g++-multilib g++-mingw-w64-i686 g++-mingw-w64-x86-64
                qemu-user googletest libpng-dev pkg-config frei0r-plugins-dev libmlt-dev)
# What the arm64 build needs: clang for aarch64-linux-gnu with the C and C++ libraries of the cross
# toolchain packages (Debian's arm64 cross g++ cannot be installed beside g++-multilib, and
# installing it removes that), Debian's arm64 libpng, and the arm64 runtime libraries that
# qemu-aarch64 loads from the multiarch folders.
ARM64_PACKAGES=(clang binutils-aarch64-linux-gnu libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross
                libpng-dev:arm64 libstdc++6:arm64 qemu-user)

# Debian's arm64 libmlt-7.so.7, which the arm64 MLT filter links and its tests load under
# qemu-aarch64: libmlt-dev:arm64 cannot be installed beside the amd64 one (its libmlt7:arm64
# replaces the amd64 libmlt7, and with it melt, Kdenlive and Shotcut), and MLT's headers hold
# nothing of the processor. So libmlt7:arm64 of the amd64 one's version is downloaded and
# unpacked, with its control files for dpkg-shlibdeps, into build/libmlt7-aarch64-linux-gnu
# (mlt/CMakeLists.txt looks there); the packages in ARM64_PACKAGES must be installed first.
fetch_arm64_libmlt() {
  local dir=$ROOT/build/libmlt7-aarch64-linux-gnu version download
  version=$(dpkg-query -W -f='${Version}' libmlt7)
  [ "$(cat "$dir/version" 2>/dev/null)" = "$version" ] && return 0
  rm -rf "$dir"
  # A folder that apt's download user may write to.
  download=$(mktemp -d)
  chmod 0777 "$download"
  (cd "$download" && apt-get download -qq "libmlt7:arm64=$version")
  dpkg-deb -R "$download/libmlt7_"*_arm64.deb "$dir"
  rm -rf "$download"
  echo "$version" >"$dir/version"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The packages named that are not installed, one a line.
missing_packages() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# Packages of another architecture are named package:arch (wine32:i386); that architecture is
# added to dpkg's list first. --with-recommends installs what the packages recommend too.
ensure_packages() {
  local apt_options=(--no-install-recommends)
  if [ "${1:-}" = --with-recommends ]; then
    apt_options=()
    shift
  fi
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  for p in "${missing[@]}"; do
    case $p in
      *:*) dpkg --print-foreign-architectures | grep -qx "${p#*:}" ||
        as_root dpkg --add-architecture "${p#*:}" ;;
    esac
  done
  # Another apt run (a second script, an unattended upgrade) holds the lock for a while: wait.
  as_root apt-get -o DPkg::Lock::Timeout=1200 update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 install -y -qq \
    "${apt_options[@]}" \
    "${missing[@]}"
}

# Sets NO_NATIVE_I386 to why this machine cannot start 32-bit x86 programs itself, or to ""
# when it can: a tiny static -m32 program is built and started. REREZEZ_PRETEND_NO_I386=1
# takes the answer "cannot" without asking, to try that path on a machine that can.
check_native_i386() {
  NO_NATIVE_I386=""
  if [ -n "${REREZEZ_PRETEND_NO_I386:-}" ]; then
    NO_NATIVE_I386="REREZEZ_PRETEND_NO_I386 is set"
    return
  fi
  local dir
  dir=$(mktemp -d)
  echo 'int main(void) { return 0; }' >"$dir/probe.c"
  gcc -m32 -static -o "$dir/probe" "$dir/probe.c" || { rm -rf "$dir"; return 1; }
  if ! "$dir/probe" 2>"$dir/error"; then
    # The shell's own words, e.g. "cannot execute binary file: Exec format error".
    NO_NATIVE_I386=$(sed -n 's/.*probe: //p' "$dir/error" | head -n 1)
    NO_NATIVE_I386=${NO_NATIVE_I386:-"a static 32-bit program fails to start"}
  fi
  rm -rf "$dir"
}

jobs() { nproc 2>/dev/null || echo 2; }

# Where CI=true (as CI services set it) a compiler warning fails the build; elsewhere it is shown,
# so that the new warnings of a newer compiler do not stop a developer's build.
werror() { if [ "${CI:-}" = true ]; then echo ON; else echo OFF; fi; }

build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" -DREREZEZ_WERROR="$(werror)" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$(jobs)"
}

# The DLL first: the i386 tests and the host stand-in load it; the 64-bit Windows effect before
# the native build, whose tests run it under Wine. Arguments go to the i386 preset.
build_all() {
  build_preset win32
  build_preset win64
  build_preset native
  build_preset i386 -DREREZEZ_DLL="$ROOT/build/win32/rerezez.auf" "$@"
  fetch_arm64_libmlt
  build_preset arm64
}
