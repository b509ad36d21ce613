#!/usr/bin/env bash
# The frei0r effect's tests under ThreadSanitizer: the effect, the code it links and its tests
# built again with -fsanitize=thread in a build folder of their own, and run there. MLT's slice
# threads update one instance from several threads at once, and the instance's buffers go from
# one call to the next through an atomic flag alone: a memory order too weak for that hand-over
# gives pictures that are right on x86-64 and wrong on processors that reorder more (arm64), and
# only a race detector shows it here. Any report it makes fails the test.
#   frei0r_tsan.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
log=$build_dir.log
mkdir -p "$build_dir"
# Optimised as shipped, with the debugging lines that make a report readable. Four jobs: the
# other tests run beside this one.
if ! { cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread &&
  cmake --build "$build_dir" --target frei0r_tests -j 4; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "frei0r_tsan: building with -fsanitize=thread failed (the whole log: $log)"
  exit 1
fi
# halt_on_error: the first race ends the run with its report, whatever the test itself checks.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" "$build_dir/tests/frei0r_tests"
