# Shared by the scripts: install what is missing, then build the presets.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

# Debian packages every build needs: the three compilers, qemu-i386 for 32-bit code, CMake.
BUILD_PACKAGES=(cmake ninja-build g++ g++-multilib g++-mingw-w64-i686 qemu-user googletest
                libpng-dev pkg-config frei0r-plugins-dev)

ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$(jobs)"
}

# The DLL first: the i386 tests and the host stand-in load it.
build_all() {
  build_preset win32
  build_preset native
  build_preset i386 -DREREZEZ_DLL="$ROOT/build/win32/rerezez.auf"
}
