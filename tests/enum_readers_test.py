#!/usr/bin/env python3
"""The enumeration generator refuses an item that the code compares with a value its option list
lacks, in each of the forms the code reads items, and builds the real data and sources."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(TOP, 'tools', 'hmi_gen', 'enum_tables.py')

# e_enum_o2_show_test_menu offers active/inactive; yes is no option of it.
CASES = [
    ('direct', 'bool f() { return option(e_enum_o2_show_test_menu) == e_enum_val_yes; }'),
    ('reversed', 'bool f() { return e_enum_val_yes != option(e_enum_o2_show_test_menu); }'),
    ('helper', 'bool f() { return reads(e_enum_o2_show_test_menu, e_enum_val_yes); }'),
    ('local', 'bool f() {\n    E v;\n    Hmi_Enum_get_value_id(e_enum_o2_show_test_menu, &v);\n'
              '    return v == e_enum_val_yes;\n}'),
    ('switch', 'int f() {\n    const E v = option(e_enum_o2_show_test_menu);\n    switch (v) {\n'
               '    case e_enum_val_yes: return 1;\n    default: return 0;\n    }\n}'),
]


class Readers(unittest.TestCase):
    def run_gen(self, source):
        with tempfile.TemporaryDirectory() as d:
            shutil.copytree(os.path.join(TOP, 'data'), os.path.join(d, 'data'))
            os.makedirs(os.path.join(d, 'src'))
            with open(os.path.join(d, 'src', 'reader.cpp'), 'w', encoding='utf-8') as f:
                f.write(source + '\n')
            return subprocess.run([sys.executable, GEN, os.path.join(d, 'data'), os.path.join(d, 'out')],
                                  capture_output=True, text=True, timeout=60)

    def test_refuses_a_value_the_item_does_not_offer(self):
        for name, source in CASES:
            with self.subTest(name):
                r = self.run_gen(source)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn('src/reader.cpp', r.stderr)
                self.assertIn('e_enum_o2_show_test_menu', r.stderr)

    def test_accepts_an_offered_value(self):
        r = self.run_gen('bool f() { return reads(e_enum_o2_show_test_menu, e_enum_val_active); }')
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_real_sources(self):
        with tempfile.TemporaryDirectory() as d:
            r = subprocess.run([sys.executable, GEN, os.path.join(TOP, 'data'), d],
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
