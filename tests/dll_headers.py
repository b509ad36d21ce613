#!/usr/bin/python3
"""Checks the shipped DLL's headers: what a stock 32-bit Windows needs to load it, the one
export the editor looks up, and nothing it would have to bring along."""
import sys

import pefile

ALLOWED_IMPORTS = {b"KERNEL32.DLL", b"MSVCRT.DLL"}


def problems(path):
    pe = pefile.PE(path)
    if pe.FILE_HEADER.Machine != 0x14C:
        yield f"machine {pe.FILE_HEADER.Machine:#x}, not i386"
    if pe.OPTIONAL_HEADER.Magic != 0x10B:
        yield "not a PE32 image"
    if not pe.FILE_HEADER.Characteristics & 0x2000:
        yield "not marked as a DLL"
    if pe.FILE_HEADER.TimeDateStamp != 0:
        yield "a build time in the header: two builds of one source would differ"
    if not hasattr(pe, "DIRECTORY_ENTRY_BASERELOC"):
        yield "no base relocations: the DLL could load only at its preferred address"
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        if entry.dll.upper() not in ALLOWED_IMPORTS:
            yield f"imports from {entry.dll.decode()}"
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
    found = list(problems(sys.argv[1]))
    for p in found:
        print(f"{sys.argv[1]}: {p}")
    if not found:
        print(f"{sys.argv[1]}: PE32 i386 DLL, module rerezez.auf, exports GetFilterTable @1")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
