#!/usr/bin/python3
"""Checks the shipped DLL's headers: what a stock 32-bit Windows needs to load it, the one
export the editor looks up, and no import at all (it links no C runtime and calls no Windows
function). With --windows-program, checks instead that the Windows test program imports only
from what every Windows (and Wine) offers.

    dll_headers.py rerezez.auf
    dll_headers.py --windows-program windows_loader_test.exe"""
import sys

import pefile

PROGRAM_IMPORTS = {b"KERNEL32.DLL", b"MSVCRT.DLL"}


def image_problems(pe, allowed_imports):
    if pe.FILE_HEADER.Machine != 0x14C:
        yield f"machine {pe.FILE_HEADER.Machine:#x}, not i386"
    if pe.OPTIONAL_HEADER.Magic != 0x10B:
        yield "not a PE32 image"
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        if entry.dll.upper() not in allowed_imports:
            yield f"imports from {entry.dll.decode()}"


def program_problems(path):
    yield from image_problems(pefile.PE(path), PROGRAM_IMPORTS)


def problems(path):
    pe = pefile.PE(path)
    yield from image_problems(pe, set())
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
    if module != b"rerezez.auf":
        yield f"module name {module!r}, not 'rerezez.auf'"
    names = [(s.name, s.ordinal) for s in exports.symbols]
    if names != [(b"GetFilterTable", 1)]:
        yield f"exports {names}, not exactly GetFilterTable at ordinal 1"


def main():
    program = sys.argv[1] == "--windows-program"
    path = sys.argv[-1]
    found = list(program_problems(path) if program else problems(path))
    for p in found:
        print(f"{path}: {p}")
    if not found and program:
        print(f"{path}: PE32 i386, imports only from kernel32 and msvcrt")
    elif not found:
        print(f"{path}: PE32 i386 DLL, no imports, module rerezez.auf, exports GetFilterTable @1")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
