#!/usr/bin/env bash
# Builds rerezez.auf twice, from two copies of the source at paths of different lengths, each in
# its own build folder, and checks that the two DLLs are the same bytes and that neither holds a
# path of the machine that built it (a build time or a path would make every build differ).
#   reproducible_dll.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copies=("$scratch/a" "$scratch/a-longer-folder/b")
for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  tar -C "$source_dir" --exclude=./build --exclude=./out --exclude=./.git -cf - . |
    tar -C "$copy" -xf -
  # One job: the other tests run beside this one.
  if ! (cd "$copy" && cmake --preset win32 && cmake --build --preset win32 -j 1) \
    >"$copy.log" 2>&1; then
    cat "$copy.log"
    echo "reproducible_dll: building in $copy failed"
    exit 1
  fi
done
first=${copies[0]}/build/win32/rerezez.auf
second=${copies[1]}/build/win32/rerezez.auf
if ! cmp "$first" "$second"; then
  echo "reproducible_dll: two builds of the same source differ"
  exit 1
fi
if grep -a -o -e "$scratch[^[:cntrl:]]*" "$first" "$second"; then
  echo "reproducible_dll: the DLL holds the path it was built at"
  exit 1
fi
echo "reproducible_dll: two builds give the same $(stat -c %s "$first") bytes"
