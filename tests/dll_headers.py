#!/usr/bin/python3
"""Checks the shipped DLL's headers: what a stock 32-bit Windows needs to load it, the one
export the editor looks up, and no import at all (it links no C runtime and calls no Windows
function). With --windows-program, checks instead that the Windows test program imports only
from what every Windows (and Wine) offers. With --frei0r-win64, checks the 64-bit Windows frei0r
effect: a PE32+ x86-64 DLL that imports only from what every Windows offers (its C++ runtime is
linked in) and exports exactly the frei0r functions of frei0r/exports.map.

    dll_headers.py rerezez.auf
    dll_headers.py --windows-program windows_loader_test.exe
    dll_headers.py --frei0r-win64 rerezez.dll"""
import os
import re
import sys

import pefile

PROGRAM_IMPORTS = {b"KERNEL32.DLL", b"MSVCRT.DLL"}
I386 = (0x14C, 0x10B, "PE32 i386")
X86_64 = (0x8664, 0x20B, "PE32+ x86-64")
EXPORTS_MAP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "frei0r",
                           "exports.map")


def image_problems(pe, allowed_imports, kind=I386):
    machine, magic, name = kind
    if pe.FILE_HEADER.Machine != machine or pe.OPTIONAL_HEADER.Magic != magic:
        yield (f"machine {pe.FILE_HEADER.Machine:#x}, optional header {pe.OPTIONAL_HEADER.Magic:#x}:"
               f" not a {name} image")
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        if entry.dll.upper() not in allowed_imports:
            yield f"imports from {entry.dll.decode()}"


def program_problems(path):
    yield from image_problems(pefile.PE(path), PROGRAM_IMPORTS)


def dll_problems(pe, module_name, exported):
    """What every DLL we ship needs: the DLL mark, no build time, relocations, and exactly the
    exports `exported` (pairs of name and ordinal) under the module name."""
    if not pe.FILE_HEADER.Characteristics & 0x2000:
        yield "not marked as a DLL"
    if pe.FILE_HEADER.TimeDateStamp != 0:
        yield "a build time in the header: two builds of one source would differ"
    if not hasattr(pe, "DIRECTORY_ENTRY_BASERELOC"):
        yield "no base relocations: the DLL could load only at its preferred address"
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if exports is None:
        yield "no export directory"
        return
    module = pe.get_string_at_rva(exports.struct.Name)
    if module != module_name:
        yield f"module name {module!r}, not {module_name!r}"
    names = sorted((s.name, s.ordinal) for s in exports.symbols)
    if names != sorted(exported):
        yield f"exports {names}, not exactly {sorted(exported)}"


def problems(path):
    pe = pefile.PE(path)
    yield from image_problems(pe, set())
    yield from dll_problems(pe, b"rerezez.auf", [(b"GetFilterTable", 1)])


def frei0r_problems(path):
    with open(EXPORTS_MAP, encoding="utf-8") as f:
        names = re.findall(r"^ +(f0r_\w+);$", f.read(), re.M)
    # Ordinals follow the names' sorted order, as the linker numbers a .def file's names.
    exported = [(n.encode(), i + 1) for i, n in enumerate(sorted(names))]
    pe = pefile.PE(path)
    yield from image_problems(pe, PROGRAM_IMPORTS, X86_64)
    yield from dll_problems(pe, b"rerezez.dll", exported)


def main():
    mode = sys.argv[1] if len(sys.argv) == 3 else ""
    path = sys.argv[-1]
    check, summary = {
        "--windows-program": (program_problems, "PE32 i386, imports only from kernel32 and msvcrt"),
        "--frei0r-win64": (frei0r_problems, "PE32+ x86-64 DLL, imports only from kernel32 and "
                           "msvcrt, module rerezez.dll, exports the frei0r functions"),
        "": (problems, "PE32 i386 DLL, no imports, module rerezez.auf, exports GetFilterTable @1"),
    }[mode]
    found = list(check(path))
    for p in found:
        print(f"{path}: {p}")
    if not found:
        print(f"{path}: {summary}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
