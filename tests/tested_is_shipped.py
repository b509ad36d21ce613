#!/usr/bin/env python3
"""The 32-bit rows the tests run are compiled as the shipped DLL's: each row's hot loop in the
i386 build's kernel objects against the same row's in the DLL (bench/stack_accesses.py), of about as many stack accesses for its length. The two compilers target Linux and Windows, place a
few values differently and lay the loops out in their own order, so that the largest innermost
loop of a row can be another of its loops in the other build: a row is compared by the share of
its hot loop's instructions that reach the stack, all rows together by their stack accesses.
Other options (an optimisation level, position-independent code, which keeps a register for the
global offset table) change the loops far more.

Usage: tested_is_shipped.py DLL MAP OBJECT...
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import stack_accesses as sa  # noqa: E402

# Within a fifth in every row's share of stack accesses (and two accesses more or less in a short
# loop), a twentieth in all rows' stack accesses together.
DENSITY_SHARE, DENSITY_SLACK, ACCESS_SHARE = 0.20, 2, 0.05


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for path in argv[1:3]:
        if not os.path.isfile(path):
            print(f"FAILED {path} is missing: build the win32 preset, which writes the DLL and its "
                  "link map")
            return 1
    dll, tested = {}, {}
    for entry in sa.entries("dll", sa.dll_rows("i686-w64-mingw32-objdump", argv[1], argv[2])):
        dll[(entry["path"], entry["kernel"])] = entry
    for entry in sa.entries("i386", sa.native_rows("objdump", argv[3:])):
        tested[(entry["path"], entry["kernel"])] = entry
    faults = []
    if not dll:
        faults.append("no rows found in the DLL")
    for key, shipped in sorted(dll.items()):
        ours = tested.get(key)
        if shipped["stack_accesses"] is None:  # a row that hands its passes to another set's
            if ours is not None and ours["stack_accesses"] is not None:
                faults.append(f"{key}: a loop in the i386 kernels, none in the DLL")
            continue
        if ours is None or ours["stack_accesses"] is None:
            faults.append(f"{key}: no such row with a loop in the i386 kernels")
            continue
        a, b = ours["stack_accesses"], shipped["stack_accesses"] or 0
        expected = b * ours["loop_instructions"] / max(shipped["loop_instructions"], 1)
        if abs(a - expected) > DENSITY_SHARE * expected + DENSITY_SLACK:
            faults.append(f"{key}: {a} stack accesses in a loop of {ours['loop_instructions']} "
                          f"instructions, the DLL's {b} in {shipped['loop_instructions']}")
    ours = sum(tested[k]["stack_accesses"] or 0 for k in dll if k in tested)
    theirs = sum(e["stack_accesses"] or 0 for e in dll.values())
    print(f"{len(dll)} rows; stack accesses in their hot loops: {ours} in the i386 kernels, "
          f"{theirs} in the DLL")
    if abs(ours - theirs) > ACCESS_SHARE * theirs:
        faults.append(f"{ours} stack accesses in the i386 kernels' loops, {theirs} in the DLL's")
    for fault in faults:
        print("FAILED", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
