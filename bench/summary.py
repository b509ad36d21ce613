#!/usr/bin/env python3
"""Summarises a rerezez_bench JSON file: time per frame, samples per second, each kernel's ratio
to memcpy and to OpenCV with the same taps, and whether the speed targets are met.

Usage: summary.py BENCH.json

Rows are named "<W>x<H>/<row>[/<path>]": memcpy, opencvN, SmoothN[Mmx] (the path the dispatch
picks) and SmoothN[Mmx]/<path> (one instruction set forced). Times are CPU time per frame, the
median over the repetitions in the file.
"""

import json
import re
import statistics
import sys

TAPS = [3, 5, 7, 9, 11, 13, 15]
PATHS = ["plain", "sse2", "avx2", "avx512"]


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def load(path):
    """Returns (context, {frame: {row: ms}}, repetitions, [(name, error)])."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    samples = {}
    errors = {}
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
        frames.setdefault(frame, {})[row] = statistics.median(times)
    repetitions = max((len(t) for t in samples.values()), default=0)
    return data.get("context", {}), frames, repetitions, sorted(errors.items())


def frame_key(frame):
    width, height = (int(v) for v in frame.split("x"))
    return width * height


def samples_per_frame(frame):
    width, height = (int(v) for v in frame.split("x"))
    return 3 * width * height


def kernel_taps(row):
    return int(re.match(r"Smooth(\d+)", row).group(1))


def fmt(value, spec):
    return "—" if value is None else format(value, spec)


def frame_table(frame, rows, with_opencv):
    n = samples_per_frame(frame)
    memcpy = rows.get("memcpy")
    out = [f"### {frame} ({n / 1e6:.1f} M samples per frame)", ""]
    out.append("| row | ms/frame | Msamples/s | × memcpy time | OpenCV time ÷ this | "
               + " | ".join(f"{p} ms" for p in PATHS) + " |")
    out.append("|---|--:|--:|--:|--:|" + "--:|" * len(PATHS))

    def line(row, ms, vs_memcpy, vs_opencv, paths):
        return (f"| {row} | {fmt(ms, '.3f')} | {fmt(ms and n / ms / 1e3, '.0f')} | "
                f"{fmt(vs_memcpy, '.2f')} | {fmt(vs_opencv, '.2f')} | "
                + " | ".join(fmt(p, ".3f") for p in paths) + " |")

    if memcpy is not None:
        out.append(line("memcpy", memcpy, 1.0, None, [None] * len(PATHS)))
    for packed in (False, True):
        for taps in TAPS:
            row = f"Smooth{taps}{'Mmx' if packed else ''}"
            ms = rows.get(row)
            paths = [rows.get(f"{row}/{p}") for p in PATHS]
            if ms is None and all(p is None for p in paths):
                continue
            peer = rows.get(f"opencv{taps}")
            out.append(line(row, ms, ms and memcpy and ms / memcpy,
                            ms and peer and peer / ms, paths))
    if with_opencv:
        for taps in TAPS:
            ms = rows.get(f"opencv{taps}")
            if ms is not None:
                out.append(line(f"opencv{taps}", ms, memcpy and ms / memcpy, None,
                                [None] * len(PATHS)))
    out.append("")
    return out


def targets(frames, with_opencv):
    """Yields (verdict, text): verdict is True, False or None (not measured)."""

    def faster_than_opencv(frame, taps):
        rows = frames.get(frame, {})
        kernel, peer = rows.get(f"Smooth{taps}Mmx"), rows.get(f"opencv{taps}")
        text = f"{frame}: Smooth{taps}Mmx at least 3× faster than OpenCV {taps} taps"
        if not with_opencv:
            return None, text + ": not measured (built without OpenCV)"
        if kernel is None or peer is None:
            return None, text + ": not measured (row missing)"
        return peer / kernel >= 3.0, text + f": {peer / kernel:.2f}×"

    hd, uhd = "1920x1080", "3840x2160"
    yield faster_than_opencv(hd, 15)
    yield faster_than_opencv(hd, 3)

    rows = frames.get(hd, {})
    kernel, memcpy = rows.get("Smooth3Mmx"), rows.get("memcpy")
    text = f"{hd}: Smooth3Mmx within 2× of memcpy"
    if kernel is None or memcpy is None:
        yield None, text + ": not measured (row missing)"
    else:
        yield kernel / memcpy <= 2.0, text + f": {kernel / memcpy:.2f}× memcpy time"

    for taps in TAPS:
        scalar, packed = rows.get(f"Smooth{taps}"), rows.get(f"Smooth{taps}Mmx")
        text = f"{hd}: Smooth{taps} within 1.5× of Smooth{taps}Mmx"
        if scalar is None or packed is None:
            yield None, text + ": not measured (row missing)"
        else:
            yield scalar / packed <= 1.5, text + f": {scalar / packed:.2f}× the packed time"

    yield faster_than_opencv(uhd, 15)
    yield faster_than_opencv(uhd, 3)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    context, frames, repetitions, errors = load(argv[1])
    opencv = context.get("opencv", "absent")
    with_opencv = opencv != "absent"

    out = [f"CPU: {cpu_model()} ({context.get('num_cpus', '?')} logical CPUs, "
           f"load {', '.join(f'{v:.2f}' for v in context.get('load_avg', []))})",
           f"Kernel path picked by the dispatch: {context.get('rerezez_path', '?')}",
           "OpenCV: " + (opencv if with_opencv else
                         "absent: built without OpenCV, the peer rows are missing"),
           f"One thread, CPU time per frame, median of {repetitions} run(s).", ""]
    for frame in sorted(frames, key=frame_key):
        out += frame_table(frame, frames[frame], with_opencv)
    if errors:
        out.append("Rows that could not be measured:")
        out += [f"  {name}: {message}" for name, message in errors]
        out.append("")

    verdicts = list(targets(frames, with_opencv))
    out.append("Targets:")
    label = {True: "met", False: "NOT MET", None: "not measured"}
    out += [f"  [{label[v]:>12}] {text}" for v, text in verdicts]
    met = sum(1 for v, _ in verdicts if v)
    out.append(f"{met} of {len(verdicts)} targets met.")
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
