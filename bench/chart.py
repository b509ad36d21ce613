#!/usr/bin/env python3
"""Draws the bench's milliseconds per frame as an SVG bar chart: one panel per frame size, in
each the two copies, then for every filter length the packed kernel, the plain kernel and OpenCV
with the same taps, and the kernels' floor (summary.py's: the larger of the compute floor and the
faster copy) as a mark across the group. Plain SVG text, no plotting library.

Usage: chart.py BENCH.json[,BENCH.json...] OUT.svg

Times are those of the summary (summary.py's reading of the same files: the mean of the three
fastest repetitions of each row).
"""

import math
import os
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from summary import TAPS, floor_of, floors, frame_key, load, processor  # noqa: E402

MEMCPY, STREAM = "#6e6e6e", "#b4b4b4"
PACKED, PLAIN, OPENCV, FLOOR = "#1f4e9c", "#7fa7e0", "#e07b39", "#c0143c"
LEGEND = [(MEMCPY, "memcpy"), (STREAM, "streaming copy"), (PACKED, "rerezez, MMX on (packed)"),
          (PLAIN, "rerezez, MMX off (plain)"), (OPENCV, "OpenCV sepFilter2D, same taps"),
          (FLOOR, "floor")]
BAR, GAP, GROUP_GAP = 11, 2, 7  # pixels: bar height, between bars, between filter lengths
LABELS_WIDTH, PANEL_WIDTH, PANEL_GAP = 130, 230, 40
TOP = 92


def groups():
    """[(group label, [(row, colour)])]: the copies, then one group per filter length."""
    out = [("copies", [("memcpy", MEMCPY), ("streamcopy", STREAM)])]
    for taps in TAPS:
        out.append((f"{taps} taps", [(f"Smooth{taps}Mmx", PACKED), (f"Smooth{taps}", PLAIN),
                                     (f"opencv{taps}", OPENCV)]))
    return out


def text(x, y, content, size=11, anchor="start", weight="normal", fill="#222"):
    return (f'<text x="{x:.1f}" y="{y:.1f}" font-size="{size}" text-anchor="{anchor}" '
            f'font-weight="{weight}" fill="{fill}">{escape(content)}</text>')


def figure(ms):
    """Three significant digits, trailing zeros kept."""
    return f"{ms:.{max(0, 2 - math.floor(math.log10(ms)))}f}" if ms > 0 else "0"


def scale(value):
    """(step, count): about five grid steps of 1, 2, 2.5 or 5 times a power of ten that reach
    value."""
    power = 10.0 ** math.floor(math.log10(value / 5))
    step = next(f * power for f in (1, 2, 2.5, 5, 10) if f * power * 5 >= value)
    return step, math.ceil(value / step - 1e-9)


def panel(x0, frame, rows, height, frame_floors):
    """The SVG elements of one frame size's panel, its left edge at x0; frame_floors: {taps:
    floor ms or None}."""
    times = [rows[r] for _, bars in groups() for r, _ in bars if r in rows]
    times += [f for f in frame_floors.values() if f]
    step, steps = scale(max(times))
    per_ms = (PANEL_WIDTH - 45) / (step * steps)
    out = [text(x0, TOP - 12, f"{frame.replace('x', '×')}", 13, weight="bold")]
    for i in range(steps + 1):
        value = step * i
        x = x0 + value * per_ms
        out.append(f'<line x1="{x:.1f}" y1="{TOP - 4}" x2="{x:.1f}" y2="{height - 30}" '
                   'stroke="#ddd"/>')
        out.append(text(x, height - 16, f"{value:g}", 10, "middle", fill="#666"))
    out.append(text(x0 + (PANEL_WIDTH - 45) / 2, height - 3, "ms per frame", 10, "middle",
                    fill="#666"))
    y = TOP
    for label, bars in groups():
        top = y
        for row, colour in bars:
            if row in rows:
                width = rows[row] * per_ms
                out.append(f'<rect x="{x0}" y="{y}" width="{width:.1f}" height="{BAR}" '
                           f'fill="{colour}"/>')
                out.append(text(x0 + width + 3, y + BAR - 2, figure(rows[row]), 9, fill="#444"))
            y += BAR + GAP
        floor = frame_floors.get(int(label.split()[0])) if label.endswith("taps") else None
        if floor:
            x = x0 + floor * per_ms
            out.append(f'<line x1="{x:.1f}" y1="{top - 2}" x2="{x:.1f}" y2="{y}" '
                       f'stroke="{FLOOR}" stroke-width="2"/>')
        y += GROUP_GAP
    return out


def chart(frames, subtitle, frame_floors=None):
    shown = sorted((f for f in frames if any(r in frames[f] for _, b in groups() for r, _ in b)),
                   key=frame_key)
    bars_height = sum(len(bars) * (BAR + GAP) + GROUP_GAP for _, bars in groups())
    height = TOP + bars_height + 34
    width = LABELS_WIDTH + len(shown) * (PANEL_WIDTH + PANEL_GAP)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="DejaVu Sans, Arial, sans-serif">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           text(10, 18, "Milliseconds per frame, one thread (shorter is faster)", 14, weight="bold"),
           text(10, 34, subtitle, 10, fill="#555")]
    x = 10
    for colour, label in LEGEND:
        out.append(f'<rect x="{x}" y="46" width="10" height="10" fill="{colour}"/>')
        out.append(text(x + 14, 55, label, 10))
        x += 14 + 7 * len(label) + 16
    y = TOP
    for label, bars in groups():
        out.append(text(LABELS_WIDTH - 8, y + len(bars) * (BAR + GAP) / 2 + 3, label, 11, "end"))
        y += len(bars) * (BAR + GAP) + GROUP_GAP
    for i, frame in enumerate(shown):
        known = {taps: floor_of(pair) for taps, pair in (frame_floors or {}).get(frame, {}).items()}
        out += panel(LABELS_WIDTH + i * (PANEL_WIDTH + PANEL_GAP), frame, frames[frame], height,
                     known)
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    context, frames, _, _ = load(argv[1])
    frame_floors = floors(frames, context, frames.pop("peak", {}))
    subtitle = (f"{processor()[0].split(';')[0]}; path picked: "
                f"{context.get('rerezez_path', '?')}; frames of three 16-bit samples per pixel")
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(chart(frames, subtitle, frame_floors))
    print(f"Chart: {argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
