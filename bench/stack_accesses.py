#!/usr/bin/env python3
"""Counts the stack accesses in each fast row's hot loop, in the 64-bit kernels and in the shipped
32-bit DLL, so that a sum, a weight or a line address kept on the stack (a spill) shows.

Usage: stack_accesses.py [--json OUT] [--native OBJECT...] [--dll DLL.auf MAP]
                         [--objdump PROG] [--dll-objdump PROG]

The rows are the functions whose addresses the row tables hold: every table (a data object made
only of pointers to functions) in an object of a processor family's folder (kernels/<family>/),
read from the relocations of the object files (--native: the kernels' objects of the native
build) or from the stripped DLL's own bytes, placed by the link map the win32 build writes beside
it (--dll). A row's kernel and path come from its function's name where that names them
("Smooth15MmxRowAvx2"), else from the table (its position is the tap index; "Packed" or "Mmx" in
its name the packed arithmetic) and the object's file (avx512_vnni.cpp: avx512vnni).

A row's hot loop: of the loops in its function and in the functions it calls (a loop is a
backward branch to an address within the function), the innermost ones (no other loop inside
them), and of those the one with the most instructions. Its stack accesses are the memory
operands based on esp or rsp, on ebp or rbp where the function set that up as its frame pointer
(else it is one more general register), and pushes and pops. Printed per row; --json writes them
for bench/summary.py.
"""

import bisect
import json
import os
import re
import subprocess
import sys

TAPS = [3, 5, 7, 9, 11, 13, 15]
PATHS = ["avx512vnni", "avx512", "avx2", "sse2", "neon"]  # longest first: avx512 in avx512vnni
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "bnd", "notrack", "data16", "addr32",
            "cs", "ds", "es", "ss"}
INSN = re.compile(r"^\s*([0-9a-f]+):\s+(\S.*)$")
LABEL = re.compile(r"^([0-9a-f]+) <(.+)>:$")
STACK_BASE = re.compile(r"\(%(esp|rsp)[,)]")
FRAME_BASE = re.compile(r"\(%(ebp|rbp)[,)]")
SETS_FRAME = re.compile(r"^mov\s+%(esp,%ebp|rsp,%rbp)$")


class Insn:
    def __init__(self, address, mnemonic, operands):
        self.address, self.mnemonic, self.operands = address, mnemonic, operands

    def branch_target(self):
        """The address a jump or call goes to, or None."""
        if not (self.mnemonic.startswith("j") or self.mnemonic.startswith("call")):
            return None
        match = re.match(r"^(?:0x)?([0-9a-f]+)\b", self.operands)
        return int(match.group(1), 16) if match else None


def parse_insn(address, text):
    words = text.split(None, 1)
    while words and words[0] in PREFIXES and len(words) > 1:
        words = words[1].split(None, 1)
    if not words:
        return None
    operands = words[1].split("#")[0].strip() if len(words) > 1 else ""
    return Insn(int(address, 16), words[0], operands)


def parse_listing(text):
    """objdump -d --no-show-raw-insn text -> {function label: [Insn]} in the order listed, and
    [Insn] of every instruction (for listings without labels, such as a stripped DLL's)."""
    functions, every, current = {}, [], None
    for line in text.splitlines():
        label = LABEL.match(line.strip())
        if label:
            current = functions.setdefault(label.group(2), [])
            continue
        match = INSN.match(line)
        if not match or match.group(2).startswith("(bad)"):
            continue
        insn = parse_insn(match.group(1), match.group(2))
        if insn is None:
            continue
        every.append(insn)
        if current is not None:
            current.append(insn)
    return functions, every


def loops(insns):
    """[(first index, last index)] of the backward branches within these instructions."""
    if not insns:
        return []
    index = {insn.address: i for i, insn in enumerate(insns)}
    out = []
    for i, insn in enumerate(insns):
        target = insn.branch_target()
        if insn.mnemonic.startswith("j") and target is not None and target <= insn.address \
                and target in index:
            out.append((index[target], i))
    return out


def hot_loop(insns):
    """The innermost loop with the most instructions, as (first, last) indices, or None."""
    found = loops(insns)
    inner = [(a, b) for a, b in found
             if not any((c, d) != (a, b) and a <= c and d <= b for c, d in found)]
    return max(inner, key=lambda l: (l[1] - l[0], -l[0]), default=None)


def sets_frame_pointer(insns):
    return any(SETS_FRAME.match(f"{i.mnemonic} {i.operands}") for i in insns[:40])


def stack_accesses(insns, frame_pointer):
    """(accesses, of which stores) among these instructions."""
    accesses = stores = 0
    for insn in insns:
        if insn.mnemonic.startswith(("push", "pop")) and not insn.mnemonic.startswith("popcnt"):
            accesses += 1
            stores += insn.mnemonic.startswith("push")
            continue
        # AT&T order: the destination is the last operand.
        operands = re.split(r",(?![^(]*\))", insn.operands) if insn.operands else []
        for n, operand in enumerate(operands):
            if STACK_BASE.search(operand) or (frame_pointer and FRAME_BASE.search(operand)):
                if insn.mnemonic.startswith("lea") or insn.mnemonic.startswith("nop"):
                    continue
                accesses += 1
                stores += n == len(operands) - 1 and len(operands) > 1
    return accesses, stores


def row_loop(functions, name, depth=3):
    """The hot loop of function `name` and the functions it calls (within `functions`, a dict
    {name: [Insn]} with their start addresses): (function, instructions, accesses, stores), or
    None where there is no loop."""
    by_start = {insns[0].address: n for n, insns in functions.items() if insns}
    seen, todo, best = set(), [(name, 0)], None
    while todo:
        current, level = todo.pop(0)
        if current in seen or current not in functions:
            continue
        seen.add(current)
        insns = functions[current]
        loop = hot_loop(insns)
        if loop:
            body = insns[loop[0]:loop[1] + 1]
            accesses, stores = stack_accesses(body, sets_frame_pointer(insns))
            candidate = (current, len(body), accesses, stores)
            if best is None or candidate[1] > best[1]:
                best = candidate
        if level < depth:
            for insn in insns:
                target = insn.branch_target()
                if insn.mnemonic.startswith("call") and target in by_start:
                    todo.append((by_start[target], level + 1))
    return best


def describe(function, table, index, obj):
    """(kernel, path) of a row: from its function's name, else its table and object."""
    short = function.replace("(anonymous namespace)::", "").split("(")[0]
    kernel = re.search(r"Smooth(3|5|7|9|11|13|15)(Mmx)?", short)
    if kernel:
        kernel = kernel.group(0)
    elif 0 <= index < len(TAPS):
        packed = re.search(r"Packed|Mmx", table) is not None
        kernel = f"Smooth{TAPS[index]}{'Mmx' if packed else ''}"
    base = os.path.basename(obj).split(".")[0].replace("_", "").lower()
    path = next((p for p in PATHS for where in (short, table, base)
                 if p in where.replace("_", "").lower()), base)
    return kernel, path


def family_object(name):
    """Whether an object file is a processor family's (kernels/<family>/...)."""
    return re.search(r"kernels/[^/]+/[^/]+\.(o|obj)$", name.replace("\\", "/")) is not None


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


# --- The native build: ELF objects in an archive -------------------------------------------

def elf_symbols(text):
    """[(section, value, size, name, is a function)] of the function and data symbols of
    objdump -t text."""
    out = []
    for line in text.splitlines():
        match = re.match(r"^([0-9a-f]{8,16}) (.{7}) (\S+)\t([0-9a-f]+) (.+)$", line)
        if match and match.group(2)[6] in "FO":
            out.append((match.group(3), int(match.group(1), 16), int(match.group(4), 16),
                        match.group(5).strip(), match.group(2)[6] == "F"))
    return out


def elf_relocations(text):
    """{section: [(offset, target section or symbol, addend)]}."""
    out, section = {}, None
    for line in text.splitlines():
        match = re.match(r"^RELOCATION RECORDS FOR \[(.+)\]:", line)
        if match:
            section = out.setdefault(match.group(1), [])
            continue
        match = re.match(r"^([0-9a-f]+)\s+R_\S+\s+(.+?)(?:([+-])0x([0-9a-f]+))?$", line.strip())
        if match and section is not None:
            addend = int(match.group(4), 16) if match.group(4) else 0
            section.append((int(match.group(1), 16), match.group(2),
                            -addend if match.group(3) == "-" else addend))
    return out


def elf_sections(data):
    """{name: bytes} of an ELF file's sections."""
    wide = data[4] == 2
    word = (lambda at: int.from_bytes(data[at:at + 8], "little")) if wide else \
        (lambda at: int.from_bytes(data[at:at + 4], "little"))
    half = lambda at: int.from_bytes(data[at:at + 2], "little")  # noqa: E731
    table, size, count, names = ((word(0x28), half(0x3A), half(0x3C), half(0x3E)) if wide else
                                 (word(0x20), half(0x2E), half(0x30), half(0x32)))
    headers = []
    for i in range(count):
        at = table + i * size
        offset, length = (word(at + 0x18), word(at + 0x20)) if wide else \
            (word(at + 0x10), word(at + 0x14))
        headers.append((int.from_bytes(data[at:at + 4], "little"), offset, length))
    strings = data[headers[names][1]:headers[names][1] + headers[names][2]]
    return {strings[n:strings.index(b"\0", n)].decode(): data[o:o + l] for n, o, l in headers}


def object_rows(symbol_text, relocation_text, listing_text, sections=None):
    """[(table, index, function, loop)] of one ELF object, from objdump -t -C, -r -C and
    -d -C --no-show-raw-insn. `sections` ({name: bytes}, elf_sections) gives the addends that
    32-bit objects keep in the data rather than in the relocations."""
    syms = elf_symbols(symbol_text)
    funcs = {(s, v): n for s, v, z, n, f in syms if f}
    datas = [(s, v, z, n) for s, v, z, n, f in syms if not f]
    functions, _ = parse_listing(listing_text)
    rows = []
    pointer = 4 if "R_386_32 " in relocation_text else 8
    for section, relocs in elf_relocations(relocation_text).items():
        content = (sections or {}).get(section)
        if content and pointer == 4:
            relocs = [(o, t, a + int.from_bytes(content[o:o + 4], "little")) for o, t, a in relocs]
        for s, v, z, n in datas:
            if s != section or z == 0 or z % pointer:
                continue
            slots = {(o - v) // pointer: funcs.get((t, a)) if t.startswith(".") else t
                     for o, t, a in relocs if v <= o < v + z}
            # A table: pointers to this object's functions, or null where a set has no such row,
            # filling the object (a single pointer is no table of rows).
            if len(slots) < 2 or any(f not in functions for f in slots.values()):
                continue
            for index, name in sorted(slots.items()):
                rows.append((n, index, name, row_loop(functions, name)))
    return rows


def native_rows(objdump, objects):
    """[(kernel, path, table, index, function, loop)] of the family objects among `objects`."""
    rows = []
    for obj in objects:
        if not family_object(obj):
            continue
        texts = [run([objdump, *flags, obj]) for flags in
                 (["-t", "-C"], ["-r", "-C"], ["-d", "-C", "--no-show-raw-insn"])]
        with open(obj, "rb") as f:
            sections = elf_sections(f.read())
        rows += [(*describe(name, table, index, obj), table, index, name, loop)
                 for table, index, name, loop in object_rows(*texts, sections)]
    return rows


# --- The DLL: the stripped image and its link map ------------------------------------------

def parse_map(text):
    """The GNU ld map's input sections: [(section name, address, size, object)]."""
    out, pending = [], None
    # What comes before the memory map lists the sections the link discarded, at address 0.
    _, _, text = text.partition("Linker script and memory map")
    for line in text.splitlines():
        match = re.match(r"^ (\.\S+)\s*$", line)
        if match:
            pending = match.group(1)
            continue
        match = re.match(r"^ (\.\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$", line)
        if match and (match.group(1) or pending):
            name = match.group(1) or pending
            out.append((name, int(match.group(2), 16), int(match.group(3), 16), match.group(4)))
        pending = None
    return out


def demangle(names):
    if not names:
        return {}
    result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                            check=True).stdout.splitlines()
    return dict(zip(names, result))


def pe_reader(data):
    """A function reading `count` bytes at a virtual address of a PE image."""
    pe = int.from_bytes(data[0x3C:0x40], "little")
    sections = int.from_bytes(data[pe + 6:pe + 8], "little")
    optional = int.from_bytes(data[pe + 20:pe + 22], "little")
    base = int.from_bytes(data[pe + 52:pe + 56], "little")
    table = pe + 24 + optional
    spans = []
    for i in range(sections):
        entry = data[table + 40 * i:table + 40 * (i + 1)]
        virtual = int.from_bytes(entry[12:16], "little")
        raw_size = int.from_bytes(entry[16:20], "little")
        raw = int.from_bytes(entry[20:24], "little")
        spans.append((base + virtual, raw_size, raw))

    def read(address, count):
        for start, size, raw in spans:
            if start <= address and address + count <= start + size:
                return data[raw + address - start:raw + address - start + count]
        return None
    return read


def dll_rows(objdump, dll, map_path):
    with open(map_path, encoding="utf-8", errors="replace") as f:
        sections = parse_map(f.read())
    with open(dll, "rb") as f:
        read = pe_reader(f.read())
    texts = [(n, a, z, o) for n, a, z, o in sections if n.startswith(".text") and z]
    names = demangle([n.split("$", 1)[1] for n, _, _, _ in sections if "$" in n])
    label = {n: names.get(n.split("$", 1)[-1], n) for n, _, _, _ in sections}
    starts = {a: n for n, a, _, _ in texts}
    _, every = parse_listing(run([objdump, "-d", "--no-show-raw-insn", dll]))
    addresses = [i.address for i in every]
    functions = {label[n]: every[bisect.bisect_left(addresses, a):
                                 bisect.bisect_left(addresses, a + z)]
                 for n, a, z, _ in texts}
    rows = []
    for n, a, z, o in sections:
        if not n.startswith(".rdata") or z == 0 or not family_object(o):
            continue
        words = read(a, z - z % 4)
        if words is None:
            continue
        pointers = [int.from_bytes(words[i:i + 4], "little") for i in range(0, len(words), 4)]
        # A table: a run of pointers to functions (null where a set has no such row), alone in
        # its section or among the object's other constants.
        for start, run_ in pointer_runs(pointers, starts):
            for index, p in enumerate(run_):
                if p == 0:
                    continue
                name = label[starts[p]]
                table = label[n] if start == 0 and len(run_) == len(pointers) else f"{label[n]}+{4 * start:#x}"
                rows.append((*describe(name, table, index, o), table, index, name,
                             row_loop(functions, name)))
    return rows


def pointer_runs(words, starts):
    """[(first word, words)] of the runs of two or more function addresses in `words`, a null
    word inside a run included."""
    runs, current, first = [], [], 0
    for i, w in enumerate(words + [None]):
        if w is not None and (w in starts or (w == 0 and current)):
            if not current:
                first = i
            current.append(w)
            continue
        while current and current[-1] == 0:
            current.pop()
        if sum(1 for c in current if c) >= 2:
            runs.append((first, current))
        current = []
    return runs


def entries(build, rows):
    return [{"build": build, "kernel": k, "path": p, "table": t, "index": i, "function": f,
             "loop_function": loop[0] if loop else None,
             "loop_instructions": loop[1] if loop else 0,
             "stack_accesses": loop[2] if loop else None, "stack_stores": loop[3] if loop else None}
            for k, p, t, i, f, loop in rows if k]


def main(argv):
    args, out = list(argv[1:]), []
    json_path, objdump, dll_objdump = None, "objdump", "i686-w64-mingw32-objdump"
    native, dll = None, None
    while args:
        option = args.pop(0)
        if option == "--json" and args:
            json_path = args.pop(0)
        elif option == "--native" and args:
            native = []
            while args and not args[0].startswith("--"):
                native.append(args.pop(0))
        elif option == "--dll" and len(args) >= 2:
            dll = (args.pop(0), args.pop(0))
        elif option == "--objdump" and args:
            objdump = args.pop(0)
        elif option == "--dll-objdump" and args:
            dll_objdump = args.pop(0)
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    if not native and not dll:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if native:
        out += entries("64-bit", native_rows(objdump, native))
    if dll:
        out += entries("dll", dll_rows(dll_objdump, *dll))
    for e in out:
        where = (f"{e['stack_accesses']} stack accesses ({e['stack_stores']} stores) in a loop of "
                 f"{e['loop_instructions']} instructions" if e["loop_function"] else "no loop")
        print(f"{e['build']:>6} {e['path']:<10} {str(e['kernel']):<11} {where}: "
              f"{e['table']}[{e['index']}]")
    if json_path:
        with open(json_path, "w", encoding="utf-8") as f:
            json.dump(out, f, indent=1)
    return 0 if out else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
