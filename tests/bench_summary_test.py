#!/usr/bin/env python3
"""bench/summary.py's floors and the targets read from them, on made-up timings: the compute
floor's count of multiply-adds, the memory floor, and the DLL against the fastest 64-bit rows."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import summary  # noqa: E402

# 1000 multiply-adds an iteration at 0.001 ms: a million a millisecond.
CONTEXT = {"multiply_add_per_iteration": "1000", "multiply_add_vector_bytes": "64"}
PEAK = {"multiply-add": 0.001}


class Floors(unittest.TestCase):
    def test_compute_floor_is_taps_plus_one_multiply_adds_per_vector_of_the_widest_registers(self):
        frames = {"720x480": {"memcpy": 0.05, "streamcopy": 0.04}}
        floors = summary.floors(frames, CONTEXT, PEAK)["720x480"]
        vectors = 3 * 720 * 480 / 32  # 64-byte registers hold 32 samples
        for taps in (5, 9, 15):
            with self.subTest(taps=taps):
                compute, memory = floors[taps]
                self.assertAlmostEqual(compute, vectors * (taps + 1) / 1e6)
                self.assertEqual(memory, 0.04)  # the faster copy
        self.assertEqual(floors[3], (None, 0.04))  # 3 taps: the memory's alone

    def test_without_a_multiply_add_row_the_floor_is_the_memory_floor(self):
        frames = {"720x480": {"memcpy": 0.05}}
        floors = summary.floors(frames, {}, {})["720x480"]
        self.assertEqual(floors[15], (None, 0.05))
        self.assertEqual(summary.floor_of(floors[15]), 0.05)


class Targets(unittest.TestCase):
    def test_the_dll_is_held_to_the_fastest_64_bit_rows_not_the_avx2_ones(self):
        hd = {}
        for row, _ in summary.kernels():
            hd.update({row: 1.0, f"{row}/avx2": 1.5, f"{row}/avx512": 0.9, f"{row}/dll": 1.1})
        target = [(v, t) for v, t in summary.targets({"1920x1080": hd}, ["avx2", "avx512"], True,
                                                     None, "avx512", {}, {})
                  if "fastest 64-bit" in t]
        self.assertEqual(len(target), 1)
        verdict, text = target[0]
        self.assertFalse(verdict)  # 1.1 / 0.9 = 1.22
        self.assertIn("1.22×", text)

    def test_a_kernel_is_held_to_the_larger_floor(self):
        sd = {"memcpy": 0.03, "streamcopy": 0.04}
        vectors = 3 * 720 * 480 / 32
        for row, taps in summary.kernels():
            compute = vectors * (taps + 1) / 1e6 if taps > 3 else 0
            sd[row] = 1.25 * max(compute, 0.03)
        text = [(v, t) for v, t in summary.targets({"720x480": sd}, [], True, None, "avx512", {},
                                                  summary.floors({"720x480": sd}, CONTEXT, PEAK))
                if t.startswith("720x480: every kernel within 1.3×")]
        self.assertEqual(text[0][0], True)
        sd["Smooth15"] *= 1.1  # 1.375× its floor
        text = [(v, t) for v, t in summary.targets({"720x480": sd}, [], True, None, "avx512", {},
                                                  summary.floors({"720x480": sd}, CONTEXT, PEAK))
                if t.startswith("720x480: every kernel within 1.3×")]
        self.assertEqual(text[0][0], False)
        self.assertIn("worst Smooth15 at 1.38×", text[0][1])


if __name__ == "__main__":
    unittest.main()
