#!/usr/bin/python3
"""Checks that the shipped DLL runs on every x86 processor from the 386 on: outside the rows of
the instruction sets, which run only where the processor has them (the files that
kernels/x86/family.cmake compiles with flags of their own), its code holds no instruction of a
later processor: none of the 486's (BSWAP, XADD, CMPXCHG), none of the P6's (CMOV, FCMOV, FCOMI,
the long NOP that may pad a loop), none that names an MMX, SSE, AVX or mask register, none of the
later general-register ones. CPUID, XGETBV, EMMS and SFENCE are the exceptions: the code runs
them only where the processor's own answers say it has them (SFENCE after the fast rows'
streamed stores).

    dll_instructions.py rerezez.auf rerezez.map [objdump]"""
import bisect
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import stack_accesses  # noqa: E402

FAMILY = os.path.join(HERE, "..", "kernels", "x86", "family.cmake")

LATER = re.compile(
    r"^(bswap|xadd|cmpxchg|cmov|fcmov|fu?comip?\b|nop[lw]\b|endbr32|rdtscp?\b|rdpmc|sysenter|"
    r"sysexit|movnti|[lms]fence|prefetch|clflush|popcnt|lzcnt|tzcnt|movbe|crc32|adcx|adox|andn|"
    r"bextr|blsi|blsmsk|blsr|bzhi|pdep|pext|rorx|sarx|shlx|shrx)")
WIDE_REGISTER = re.compile(r"%(x|y|z)?mm\d|%k[0-7]\b")
GUARDED = {"cpuid", "xgetbv", "emms", "sfence"}
# Written before the mnemonic in objdump's listing.
PREFIXES = {"cs", "ds", "es", "ss", "fs", "gs", "data16", "addr16", "lock", "rep", "repz",
            "repnz", "notrack"}


def row_files(cmake_text):
    """The sources compiled with instruction-set flags of their own."""
    return re.findall(r"set_source_files_properties\((\S+) PROPERTIES COMPILE_OPTIONS", cmake_text)


def later_instruction(text):
    words = [w for w in text.split() if w not in PREFIXES]
    mnemonic = words[0] if words else ""
    if mnemonic in GUARDED:
        return False
    return bool(LATER.match(mnemonic) or WIDE_REGISTER.search(text))


def problems(dll, map_path, objdump):
    with open(FAMILY, encoding="utf-8") as f:
        rows = row_files(f.read())
    if not rows:
        yield f"{FAMILY} names no rows of an instruction set"
        return
    with open(map_path, encoding="utf-8", errors="replace") as f:
        texts = sorted((a, z, n, o) for n, a, z, o in stack_accesses.parse_map(f.read())
                       if n.startswith(".text") and z)
    starts = [a for a, _, _, _ in texts]
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", dll], capture_output=True,
                             text=True, check=True).stdout
    checked = in_rows = 0
    for line in listing.splitlines():
        match = re.match(r"^\s*([0-9a-f]+):\s+(\S.*)$", line)
        if not match:
            continue
        address, text = int(match.group(1), 16), match.group(2)
        at = bisect.bisect_right(starts, address) - 1
        if at < 0 or address >= texts[at][0] + texts[at][1]:
            continue  # padding between sections
        _, _, section, obj = texts[at]
        if any(obj.endswith(f"/{row}.obj") for row in rows):
            in_rows += WIDE_REGISTER.search(text) is not None
            continue
        checked += 1
        if later_instruction(text):
            yield f"{section} ({os.path.basename(obj)}): {text}"
    if checked == 0 or in_rows == 0:
        yield (f"{checked} instructions outside the rows and {in_rows} vector instructions in "
               "them: the link map does not place the code")


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    objdump = sys.argv[3] if len(sys.argv) == 4 else "objdump"
    found = list(problems(sys.argv[1], sys.argv[2], objdump))
    for p in found[:40]:
        print(f"{sys.argv[1]}: {p}")
    if len(found) > 40:
        print(f"... and {len(found) - 40} more")
    if not found:
        print(f"{sys.argv[1]}: the 386's instructions only, outside the instruction sets' rows")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
