#!/usr/bin/env python3
"""Summarises the benchmarks: time per frame, each kernel's ratio to the copies and to OpenCV with
the same taps, the shipped DLL beside the 64-bit rows, and whether the speed targets are met.

Usage: summary.py [--stack-accesses STACK.json] BENCH.json[,BENCH.json...]
                  [DLL.json[,DLL.json...] | --no-dll REASON]

STACK.json: bench/stack_accesses.py's counts of the stack accesses in each row's hot loop.

Several files of one kind are rounds of the same bench: their repetitions are pooled.

Rows are named "<W>x<H>/<row>[/<path>]", and "peak/multiply-add" (the compute floor's loop of
the widest multiply-add the rows use; the context names it and its count per iteration): memcpy, streamcopy, opencvN, frei0r15, SmoothN[Mmx]
(the path the dispatch picks), SmoothN[Mmx]/<path> (one instruction set forced),
sweep/SmoothN[Mmx]/<plan> (the widest path's rows run as one plan; the context names the plan the
dispatch chose, "plan/<W>x<H>/SmoothN[Mmx]", and the one it would choose without the cache size,
"plan-cache-not-known/...") and, from the DLL's files, SmoothN[Mmx]/dll, memcpy/dll,
streamcopy/dll and SmoothN[Mmx]/i386-<path> (the DLL's rows built for i386, one path forced).
Times are CPU time per frame, the mean of the three fastest of a row's repetitions in all its
files: a neighbour on a shared machine only ever adds time, and it comes in phases long enough to
move a median; the single fastest repetition is as often one lucky run (a copy 15 % faster than
its next eleven), which then sets a whole ratio, or the fastest of some twenty plans.
"""

import json
import re
import sys

TAPS = [3, 5, 7, 9, 11, 13, 15]
SD, HD, UHD = "720x480", "1920x1080", "3840x2160"


def processor():
    """The processor as the dispatch sees it: (description lines, has AVX-512)."""
    info = {}
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                info[key.strip()] = value.strip()
    except OSError:
        pass
    flags = set(info.get("flags", "").split())
    seen = [name for name, flag in [("mmx", "mmx"), ("sse2", "sse2"), ("avx2", "avx2"),
                                    ("avx512f", "avx512f"), ("avx512bw", "avx512bw"),
                                    ("avx512vnni", "avx512_vnni")]
            if flag in flags]
    line = (f"Processor: {info.get('vendor_id', '?')} family {info.get('cpu family', '?')} "
            f"model {info.get('model', '?')} ({info.get('model name', 'unknown')}); "
            f"features the dispatch sees: {' '.join(seen) or 'none'}")
    return line, "avx512f" in flags and "avx512bw" in flags


def fastest_three(times):
    """The mean of the three fastest times (of all there are, if fewer)."""
    fastest = sorted(times)[:3]
    return sum(fastest) / len(fastest)


def load(paths):
    """Returns (context, {frame: {row: ms}}, repetitions, [(name, error)]) of the
    comma-separated files, the context of the first."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    samples, errors, context = {}, {}, None
    for path in paths.split(","):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        context = data.get("context", {}) if context is None else context
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") != "iteration":
                continue
            name = b["run_name"]
            if b.get("error_occurred"):
                errors[name] = b.get("error_message", "error")
                continue
            samples.setdefault(name, []).append(b["cpu_time"] * scale[b["time_unit"]])
    frames = {}
    for name, times in samples.items():
        frame, row = name.split("/", 1)
        frames.setdefault(frame, {})[row] = fastest_three(times)
    repetitions = max((len(t) for t in samples.values()), default=0)
    return context, frames, repetitions, sorted(errors.items())


def frame_key(frame):
    width, height = (int(v) for v in frame.split("x"))
    return width * height


def samples_per_frame(frame):
    width, height = (int(v) for v in frame.split("x"))
    return 3 * width * height


def fmt(value, spec):
    return "—" if value is None else format(value, spec)


def kernels():
    for packed in (False, True):
        for taps in TAPS:
            yield f"Smooth{taps}{'Mmx' if packed else ''}", taps


def frame_table(frame, rows, paths, with_dll):
    n = samples_per_frame(frame)
    memcpy, floor = rows.get("memcpy"), rows.get("streamcopy")
    columns = paths + (["dll"] if with_dll else [])
    out = [f"### {frame} ({n / 1e6:.1f} M samples per frame)", ""]
    out.append("| row | ms/frame | Msamples/s | × memcpy time | × streaming copy time | "
               "OpenCV time ÷ this | " + " | ".join(f"{p} ms" for p in columns) + " |")
    out.append("|---|--:|--:|--:|--:|--:|" + "--:|" * len(columns))

    def line(row, ms, peer, times):
        return (f"| {row} | {fmt(ms, '.3f')} | {fmt(ms and n / ms / 1e3, '.0f')} | "
                f"{fmt(ms and memcpy and ms / memcpy, '.2f')} | "
                f"{fmt(ms and floor and ms / floor, '.2f')} | {fmt(ms and peer and peer / ms, '.2f')} | "
                + " | ".join(fmt(t, ".3f") for t in times) + " |")

    for row in ("memcpy", "streamcopy"):
        if row in rows:
            out.append(line(row, rows[row], None,
                            [None] * len(paths) + ([rows.get(f"{row}/dll")] if with_dll else [])))
    for row, taps in kernels():
        times = [rows.get(f"{row}/{p}") for p in columns]
        if rows.get(row) is None and all(t is None for t in times):
            continue
        out.append(line(row, rows.get(row), rows.get(f"opencv{taps}"), times))
    for row in [f"opencv{t}" for t in TAPS] + ["frei0r15", "frei0r15_kernel"]:
        if row in rows:
            out.append(line(row, rows[row], None, [None] * len(columns)))
    out.append("")
    return out


SWEPT = ["Smooth3Mmx", "Smooth3", "Smooth7Mmx", "Smooth15Mmx", "Smooth15"]


def sweep(frames, context):
    """{frame: {kernel: ({plan: ms}, chosen plan, plan without the cache size)}} of the swept
    frames."""
    out = {}
    for frame, rows in frames.items():
        for row, ms in rows.items():
            parts = row.split("/")
            if len(parts) == 3 and parts[0] == "sweep":
                kernel = out.setdefault(frame, {}).setdefault(parts[1], ({}, None, None))
                kernel[0][parts[2]] = ms
    for frame, kernels_ in out.items():
        for kernel, (plans, _, _) in kernels_.items():
            kernels_[kernel] = (plans, context.get(f"plan/{frame}/{kernel}"),
                                context.get(f"plan-cache-not-known/{frame}/{kernel}"))
    return out


def plan_key(plan):
    """Orders plans as the bench lists them: by store mode, lines, then spread."""
    stores, lines, *spread = plan.split("-")
    order = ["cached", "ahead", "streamed"]
    return (order.index(stores) if stores in order else len(order), int(lines), spread, plan)


def sweep_table(frame, swept, path):
    """One frame's plans against the swept kernels, the dispatch's plan marked."""
    names = [k for k in SWEPT if k in swept] + sorted(k for k in swept if k not in SWEPT)
    order = sorted({p for k in names for p in swept[k][0]}, key=plan_key)
    out = [f"### Plans at {frame}: ms per frame on the {path} rows (* the dispatch's plan, "
           "° its plan if the processor did not report its cache size)", "",
           "| plan | " + " | ".join(names) + " |", "|---|" + "--:|" * len(names)]
    for plan in order:
        cells = []
        for kernel in names:
            plans, chosen, unknown = swept[kernel]
            mark = ("*" if plan == chosen else "") + ("°" if plan == unknown else "")
            cells.append(fmt(plans.get(plan), ".3f") + (f" {mark}" if mark else ""))
        out.append(f"| {plan} | " + " | ".join(cells) + " |")
    fastest = [min(swept[k][0].items(), key=lambda p: p[1]) for k in names]
    out.append("| fastest | " + " | ".join(f"{p} {ms:.3f}" for p, ms in fastest) + " |")
    ratios = [swept[k][0].get(swept[k][1]) for k in names]
    out.append("| dispatch's plan | " + " | ".join(
        f"{swept[k][1]} {fmt(r, '.3f')}" for k, r in zip(names, ratios)) + " |")
    out.append("| dispatch's plan ÷ fastest | " +
               " | ".join(fmt(r and r / f[1], ".2f") for r, f in zip(ratios, fastest)) + " |")
    out.append("")
    return out


def multiply_adds_per_ms(peak, context):
    """The widest multiply-add's rate on this core, per millisecond, from the "peak/multiply-add"
    row; None where the bench has none (rows without a multiply-add)."""
    count = context.get("multiply_add_per_iteration")
    ms = peak.get("multiply-add")
    return int(count) / ms if count and ms else None


def floors(frames, context, peak):
    """{frame: {taps: (compute floor ms or None, memory floor ms or None)}}. The compute floor is
    2(K+1) multiply-adds per output vector of the widest registers for 2K+1 taps, at this core's
    rate: what the spread form's multiply-adds cost, and about what the folded form's K+1
    multiply-adds and the saturating pair adds around them cost. 3 taps have none: their rows
    add and shift, a few operations per vector that any core runs faster than it copies, so their
    floor is the memory's alone. The memory floor is the faster copy of the frame (memcpy or
    streaming stores)."""
    rate = multiply_adds_per_ms(peak, context)
    vector_samples = int(context.get("multiply_add_vector_bytes", 0)) // 2
    out = {}
    for frame, rows in frames.items():
        copies = [rows[c] for c in ("memcpy", "streamcopy") if c in rows]
        memory = min(copies, default=None)
        out[frame] = {}
        for taps in TAPS:
            compute = None
            if rate and vector_samples and taps > 3:
                vectors = samples_per_frame(frame) / vector_samples
                compute = vectors * (taps + 1) / rate  # 2(K+1) = taps + 1
            out[frame][taps] = (compute, memory)
    return out


def floor_of(pair):
    known = [v for v in pair if v is not None]
    return max(known) if known else None


def floor_table(frame, rows, frame_floors):
    """Each kernel against its floor: the larger of the compute and the memory floor."""
    out = [f"### Floors at {frame} (ms per frame; the kernel ÷ the larger floor)", "",
           "| kernel | ms | compute floor | memory floor | × floor |", "|---|--:|--:|--:|--:|"]
    for row, taps in kernels():
        compute, memory = frame_floors[taps]
        ms, floor = rows.get(row), floor_of((compute, memory))
        out.append(f"| {row} | {fmt(ms, '.3f')} | {fmt(compute, '.3f')} | {fmt(memory, '.3f')} | "
                   f"{fmt(ms and floor and ms / floor, '.2f')} |")
    out.append("")
    return out


def fastest_64bit(rows, row, paths):
    """The fastest 64-bit timing of a kernel: its own row (the dispatch's path) or any path."""
    times = [rows[r] for r in [row] + [f"{row}/{p}" for p in paths] if r in rows]
    return min(times, default=None)


def stack_table(entries):
    """The stack accesses in each row's hot loop (bench/stack_accesses.py): one column per build
    and path, "accesses (stores) / instructions"."""
    order = ["sse2", "avx2", "avx512", "avx512vnni"]
    columns = sorted({(e["build"], e["path"]) for e in entries},
                     key=lambda c: (c[0] != "64-bit", order.index(c[1]) if c[1] in order else 9,
                                    c[1]))
    if not columns:
        return []
    cell = {(e["build"], e["path"], e["kernel"]): e for e in entries}
    out = ["### Stack accesses in each row's hot loop (loads and stores (of them stores) / the "
           "loop's instructions; a spill shows as a count that grows with the taps)", "",
           "| row | " + " | ".join(f"{b} {p}" for b, p in columns) + " |",
           "|---|" + "--:|" * len(columns)]
    for row, _ in kernels():
        cells = []
        for build, path in columns:
            e = cell.get((build, path, row))
            cells.append("—" if not e or e["stack_accesses"] is None else
                         f"{e['stack_accesses']} ({e['stack_stores']}) / {e['loop_instructions']}")
        out.append(f"| {row} | " + " | ".join(cells) + " |")
    out.append("")
    return out


def i386_table(rows, all_paths):
    """The DLL's rows built for i386, each path forced, beside the 64-bit rows of that path."""
    paths = [p for p in all_paths if any(f"{k}/i386-{p}" in rows for k, _ in kernels())]
    if not paths:
        return []
    out = [f"### 32-bit rows per path at {HD} (the DLL's code built for i386; ms per frame, "
           "and × the 64-bit rows of the same path)", "",
           "| row | " + " | ".join(f"{p} ms | × 64-bit" for p in paths) + " |",
           "|---|" + "--:|--:|" * len(paths)]
    for row, _ in kernels():
        cells = []
        for p in paths:
            t, t64 = rows.get(f"{row}/i386-{p}"), rows.get(f"{row}/{p}")
            cells += [fmt(t, ".3f"), fmt(t and t64 and t / t64, ".2f")]
        out.append(f"| {row} | " + " | ".join(cells) + " |")
    out.append("")
    return out


def ratio_target(text, pairs, limit):
    """pairs: [(label, value)] of ratios that must stay at or below `limit`. One line naming the
    worst; None when nothing was measured."""
    measured = [(label, v) for label, v in pairs if v is not None]
    if not measured:
        return None, text + ": not measured (rows missing)"
    label, worst = max(measured, key=lambda p: p[1])
    late = [f"{l} {v:.2f}×" for l, v in measured if v > limit]
    detail = f": worst {label} at {worst:.2f}×" + (f" (over: {', '.join(late)})" if late else "")
    return worst <= limit, text + detail


def same_code_gap(rows, picked):
    """The largest gap between two timings of the same code in one frame's rows: each kernel on
    the path the dispatch picks and on that path forced. How far apart a run puts rows that
    cannot differ, as a measure of what its ratios can tell apart."""
    gaps = [max(rows[r], rows[f"{r}/{picked}"]) / min(rows[r], rows[f"{r}/{picked}"]) - 1
            for r, _ in kernels() if r in rows and f"{r}/{picked}" in rows]
    return max(gaps, default=None)


def targets(frames, paths, has_avx512, dll_note, picked, swept, frame_floors=None):
    """Yields (verdict, text): verdict is True, False or None (not measured)."""
    sd, hd, uhd = (frames.get(f, {}) for f in (SD, HD, UHD))
    frame_floors = frame_floors or {}

    for frame, limit in ((SD, 1.3), (HD, 1.15), (UHD, 1.15)):
        rows, known = frames.get(frame, {}), frame_floors.get(frame, {})
        pairs = []
        for row, taps in kernels():
            floor = floor_of(known.get(taps, (None, None)))
            pairs.append((row, rows[row] / floor if row in rows and floor else None))
        text = (f"{frame}: every kernel within {limit}× of its floor (the larger of the compute "
                "floor and the faster copy)")
        if not any(c for c, _ in known.values()):
            text += " [no compute floor measured: the memory floor alone]"
        yield ratio_target(text, pairs, limit)

    missing = [f for f in (SD, HD, UHD) if "streamcopy" not in frames.get(f, {})]
    yield (not missing, "The bench measures a streaming-store copy of every frame" +
           (f": missing at {', '.join(missing)}" if missing else ""))

    for frame, rows in ((HD, hd), (UHD, uhd)):
        n, n_sd = samples_per_frame(frame), samples_per_frame(SD)
        pairs = []
        for row, _ in kernels():
            t, t_sd, floor = rows.get(row), sd.get(row), rows.get("streamcopy")
            if None in (t, t_sd, floor):
                pairs.append((row, None))
                continue
            pairs.append((row, (t / n) / max(t_sd / n_sd, floor / n)))
        yield ratio_target(f"{frame}: every kernel within 1.15× of max(its 720x480 time per "
                           "sample, the streaming copy's) per sample", pairs, 1.15)

    for frame in (SD, HD, UHD):
        rows = frames.get(frame, {})
        pairs = [(f"{row}/{p}", rows[f"{row}/{p}"] / rows[f"{row}/plain"])
                 for row, _ in kernels() for p in paths if p != "plain"
                 if f"{row}/{p}" in rows and f"{row}/plain" in rows]
        verdict, text = ratio_target(f"{frame}: no hand-written path more than 3 % slower than "
                                     "the plain rows", pairs, 1.03)
        gap = same_code_gap(rows, picked)
        if gap is not None:
            text += f"; two timings of the same code differ by up to {gap:.1%} in this run"
        yield verdict, text

    for frame, rows in ((HD, hd), (UHD, uhd)):
        copies = [rows[c] for c in ("memcpy", "streamcopy") if c in rows]
        floor = min(copies, default=None)
        pairs = [(row, rows[row] / floor if row in rows and floor else None)
                 for row in ("Smooth3Mmx", "Smooth3")]
        yield ratio_target(f"{frame}: 3 taps, packed and plain, within 1.15× of the faster copy "
                           "(memcpy or the streaming copy)", pairs, 1.15)

    for frame in (SD, HD, UHD):
        rows = frames.get(frame, {})
        pairs = [(f"Smooth{t}", rows[f"Smooth{t}"] / rows[f"Smooth{t}Mmx"])
                 for t in TAPS if f"Smooth{t}" in rows and f"Smooth{t}Mmx" in rows]
        yield ratio_target(f"{frame}: every scalar kernel within 1.2× of its packed twin", pairs,
                           1.2)

    for suffix, what in (("dll", "the shipped DLL"),
                         ("i386-avx2", "the DLL's rows of the AVX2 path (built for i386)")):
        text = f"{HD}: {what} within 1.1× of the 64-bit build's AVX2 rows, every kernel"
        if dll_note:
            yield None, text + f": not measured ({dll_note})"
            continue
        pairs = [(row, hd[f"{row}/{suffix}"] / hd[f"{row}/avx2"]
                  if f"{row}/{suffix}" in hd and f"{row}/avx2" in hd else None)
                 for row, _ in kernels()]
        yield ratio_target(text, pairs, 1.1)

    text = (f"{HD}: the shipped DLL within 1.15× of the fastest 64-bit rows (the dispatch's or "
            "any path's), every kernel")
    if dll_note:
        yield None, text + f": not measured ({dll_note})"
    else:
        pairs = []
        for row, _ in kernels():
            fastest = fastest_64bit(hd, row, paths)
            pairs.append((row, hd[f"{row}/dll"] / fastest
                          if f"{row}/dll" in hd and fastest else None))
        yield ratio_target(text, pairs, 1.15)

    pairs, gaps = [], []
    for frame in (HD, UHD):
        for kernel in SWEPT:
            plans, chosen, _ = swept.get(frame, {}).get(kernel, ({}, None, None))
            ms, own = plans.get(chosen), frames.get(frame, {}).get(kernel)
            pairs.append((f"{frame} {kernel} ({chosen})",
                          ms / min(plans.values()) if ms is not None else None))
            # The kernel's own row runs the same plan: how far apart the run put the two.
            if ms is not None and own is not None:
                gaps.append(max(ms, own) / min(ms, own) - 1)
    verdict, text = ratio_target("1920x1080 and 3840x2160: the dispatch's plan within 1.05× of "
                                 "the fastest plan", pairs, 1.05)
    if gaps:
        text += (f"; the kernels' own rows and their sweep rows, the same plan, differ by up to "
                 f"{max(gaps):.1%} in this run")
    yield verdict, text

    # As speed-ups: the slowest kernel against OpenCV.
    speedups = [(f"Smooth{t}Mmx", hd[f"opencv{t}"] / hd[f"Smooth{t}Mmx"])
                for t in TAPS if f"opencv{t}" in hd and f"Smooth{t}Mmx" in hd]
    text = f"{HD}: every packed kernel at least 2× faster than OpenCV with the same taps"
    if not speedups:
        yield None, text + ": not measured (no OpenCV rows)"
    else:
        label, slowest = min(speedups, key=lambda p: p[1])
        yield slowest >= 2.0, text + f": slowest {label} at {slowest:.2f}×"
    text = f"{HD}: with AVX-512, Smooth15Mmx at least 4× faster than OpenCV 15 taps"
    if not has_avx512:
        yield None, text + ": not applicable (no AVX-512 here)"
    elif "opencv15" not in hd or "Smooth15Mmx" not in hd:
        yield None, text + ": not measured (rows missing)"
    else:
        speedup = hd["opencv15"] / hd["Smooth15Mmx"]
        yield speedup >= 4.0, text + f": {speedup:.2f}×"


def main(argv):
    stack = []
    if "--stack-accesses" in argv[:-1]:
        at = argv.index("--stack-accesses")
        with open(argv[at + 1], encoding="utf-8") as f:
            stack = json.load(f)
        argv = argv[:at] + argv[at + 2:]
    if len(argv) == 4 and argv[2] == "--no-dll":
        dll_path, dll_note = None, argv[3]
    elif len(argv) in (2, 3):
        dll_path, dll_note = (argv[2], None) if len(argv) == 3 else (None, "no DLL rows given")
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    context, frames, repetitions, errors = load(argv[1])
    peak = frames.pop("peak", {})
    dll_context = {}
    if dll_path:
        dll_context, dll_frames, _, dll_errors = load(dll_path)
        errors += dll_errors
        for frame, rows in dll_frames.items():
            frames.setdefault(frame, {}).update(rows)
    opencv = context.get("opencv", "absent")
    # The paths the 64-bit build has, plain first, as the bench names them.
    paths = context.get("rerezez_paths", "plain").split(",")
    cpu, has_avx512 = processor()

    out = [cpu,
           f"Logical CPUs: {context.get('num_cpus', '?')}; load "
           f"{', '.join(f'{v:.2f}' for v in context.get('load_avg', []))}",
           f"64-bit build, path picked by the dispatch: {context.get('rerezez_path', '?')}",
           "Shipped DLL (32-bit, through ProcessFrame): " +
           (f"path picked by its dispatch: {dll_context.get('rerezez_dll_path', '?')}"
            if dll_path else f"not timed: {dll_note}"),
           "OpenCV: " + (opencv if opencv != "absent" else
                         "absent: built without OpenCV, the peer rows are missing"),
           f"One thread, CPU time per frame, the mean of the three fastest of {repetitions} "
           "run(s).", ""]
    for frame in sorted(frames, key=frame_key):
        out += frame_table(frame, frames[frame], paths, dll_path is not None)
    rate = multiply_adds_per_ms(peak, context)
    out += [f"Compute floor: {context.get('multiply_add', 'none')}, "
            + (f"{rate / 1e6:.2f} G a second on this core (a loop of independent ones)"
               if rate else "not measured (no multiply-add row): the floors are the memory's"), ""]
    frame_floors = floors(frames, context, peak)
    for frame in sorted(frames, key=frame_key):
        out += floor_table(frame, frames[frame], frame_floors[frame])
    swept = sweep(frames, context)
    for frame in sorted(swept, key=frame_key):
        out += sweep_table(frame, swept[frame], context.get("rerezez_path", "?"))
    out += i386_table(frames.get(HD, {}), paths)
    out += stack_table(stack)
    if errors:
        out.append("Rows that could not be measured:")
        out += [f"  {name}: {message}" for name, message in errors]
        out.append("")

    verdicts = list(targets(frames, paths, has_avx512, None if dll_path else dll_note,
                            context.get("rerezez_path"), swept, frame_floors))
    hd = frames.get(HD, {})
    if "frei0r15" in hd and "frei0r15_kernel" in hd:
        # What users of the effect see is the whole ffmpeg run: its target is
        # bench/compare-ffmpeg.sh's.
        out += [f"{HD}: the frei0r effect's update with 15 taps takes "
                f"{hd['frei0r15'] / hd['frei0r15_kernel']:.2f}× the kernel alone's time "
                "(information, no target)", ""]
    out.append("Targets:")
    label = {True: "met", False: "NOT MET", None: "not measured"}
    out += [f"  [{label[v]:>12}] {text}" for v, text in verdicts]
    met = sum(1 for v, _ in verdicts if v)
    judged = sum(1 for v, _ in verdicts if v is not None)
    out.append(f"{met} of {judged} targets met ({len(verdicts) - judged} not measured).")
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
