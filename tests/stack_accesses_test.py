#!/usr/bin/env python3
"""bench/stack_accesses.py on small recorded objdump listings and a link map: which loop is a
row's hot loop, which operands are stack accesses, how tables lead to rows and how rows are named.
"""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import stack_accesses as sa  # noqa: E402

FIXTURES = os.path.join(HERE, "fixtures", "stack_accesses")
SWEEP = ("rerezez::(anonymous namespace)::Sweep<X86Steps<Ymm>, Sweeping{6, false, 4, false, true}>"
         "(rerezez::Pass const&, int)")
ROW = ("int rerezez::(anonymous namespace)::Row<RowShape{false, 4}, 6, true, X86Steps<Ymm> >"
       "(rerezez::Pass const&, int)")
NAMED = "rerezez::Smooth3RowAvx2(rerezez::Pass const&, int)"


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return f.read()


class Listing(unittest.TestCase):
    def setUp(self):
        self.functions, self.every = sa.parse_listing(fixture("row.objdump.txt"))

    def test_functions_are_split_at_their_labels_whatever_their_names_hold(self):
        self.assertEqual(list(self.functions), [SWEEP, ROW, NAMED])
        self.assertEqual(len(self.functions[SWEEP]), 29)
        self.assertEqual(self.functions[ROW][0].address, 0x200)
        self.assertEqual(len(self.every), 29 + 10 + 4)

    def test_the_hot_loop_is_the_largest_innermost_one(self):
        insns = self.functions[SWEEP]
        # The loop at 105 is larger but holds the one at 108; the one at 130 holds none.
        first, last = sa.hot_loop(insns)
        self.assertEqual((insns[first].address, insns[last].address), (0x130, 0x14D))
        self.assertIsNone(sa.hot_loop(insns[:2]))

    def test_stack_operands_loads_stores_pushes_and_pops_but_not_lea(self):
        insns = self.functions[SWEEP]
        first, last = sa.hot_loop(insns)
        # ebp is a general register here: (%ebp) is a line, not the stack.
        self.assertFalse(sa.sets_frame_pointer(insns))
        self.assertEqual(sa.stack_accesses(insns[first:last + 1], False), (5, 2))
        self.assertEqual(sa.stack_accesses(insns[first:last + 1], True), (6, 2))

    def test_ebp_counts_where_the_function_made_it_its_frame(self):
        insns = self.functions[ROW]
        self.assertTrue(sa.sets_frame_pointer(insns))
        first, last = sa.hot_loop(insns)
        self.assertEqual(sa.stack_accesses(insns[first:last + 1], True), (2, 1))

    def test_a_row_takes_the_hot_loop_of_the_functions_it_calls(self):
        self.assertEqual(sa.row_loop(self.functions, ROW), (SWEEP, 9, 5, 2))
        self.assertEqual(sa.row_loop(self.functions, NAMED), (NAMED, 4, 1, 0))
        self.assertIsNone(sa.row_loop({"f": self.functions[SWEEP][:2]}, "f"))


class Tables(unittest.TestCase):
    def test_tables_of_function_pointers_give_the_rows_single_pointers_do_not(self):
        rows = sa.object_rows(fixture("row.symbols.txt"), fixture("row.relocations.txt"),
                              fixture("row.objdump.txt"))
        self.assertEqual([(t, i, f) for t, i, f, _ in rows],
                         [("rerezez::kAvx2PackedRows", 0, ROW),
                          ("rerezez::kAvx2PackedRows", 1, NAMED)])
        self.assertEqual(rows[0][3], (SWEEP, 9, 5, 2))

    def test_rows_are_named_by_their_function_else_by_table_and_object(self):
        cases = [
            (NAMED, "rerezez::kAnyTable", 5, "kernels/x86/sse2.cpp.o", ("Smooth3", "avx2")),
            (ROW, "rerezez::kSse2PackedRows", 6, "kernels/x86/sse2.cpp.o", ("Smooth15Mmx", "sse2")),
            (ROW, "rerezez::kRowsB", 1, "x/kernels/x86/avx512_vnni.cpp.obj", ("Smooth5", "avx512vnni")),
            (ROW, "rerezez::kAvx512ScalarRows", 0, "kernels/x86/avx512.cpp.o", ("Smooth3", "avx512")),
        ]
        for function, table, index, obj, expected in cases:
            with self.subTest(table=table, obj=obj):
                self.assertEqual(sa.describe(function, table, index, obj), expected)

    def test_only_objects_of_a_family_folder_hold_rows(self):
        self.assertTrue(sa.family_object("build/CMakeFiles/k.dir/kernels/x86/sse2.cpp.o"))
        self.assertTrue(sa.family_object("CMakeFiles\\k.dir\\kernels\\x86\\avx2.cpp.obj"))
        self.assertFalse(sa.family_object("build/CMakeFiles/k.dir/kernels/scalar.cpp.o"))
        self.assertFalse(sa.family_object("build/CMakeFiles/c.dir/controls/controls.cpp.o"))


class LinkMap(unittest.TestCase):
    def test_sections_wrapped_or_not_and_none_of_the_discarded(self):
        self.assertEqual(sa.parse_map(fixture("rerezez.map")), [
            (".text$_ZN7rerezez12_GLOBAL__N_13RowIXtlNS0_8RowShapeELb0ELi4EEELi6ELb1ENS0_8X86Steps"
             "INS0_3XmmEEEEEiRKNS_4PassEi", 0x68BF0C40, 0x4AB0,
             "CMakeFiles/rerezez_dll.dir/kernels/x86/sse2.cpp.obj"),
            (".text$_ZN7rerezez5ShortEv", 0x68BF5700, 0x20,
             "CMakeFiles/rerezez_dll.dir/kernels/x86/avx2.cpp.obj"),
            (".rdata$_ZN7rerezez15kSse2PackedRowsE", 0x68C0130C, 0x1C,
             "CMakeFiles/rerezez_dll.dir/kernels/x86/sse2.cpp.obj"),
        ])


if __name__ == "__main__":
    unittest.main()
