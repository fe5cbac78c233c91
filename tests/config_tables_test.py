#!/usr/bin/env python3
"""The condition generator refuses data that breaks the numbering, an anchor value, a rule's
items or the chlorine/bromine map, and builds the real data."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(TOP, 'tools', 'hmi_gen', 'config_tables.py')


def edit_family(fn):
    def apply(d):
        path = os.path.join(d, 'condition_family.json')
        with open(path, encoding='utf-8') as f:
            fam = json.load(f)
        fn(fam)
        with open(path, 'w', encoding='utf-8') as f:
            json.dump(fam, f)
    return apply


def append(name, line):
    def apply(d):
        with open(os.path.join(d, name), 'a', encoding='utf-8') as f:
            f.write(line + '\n')
    return apply


def shift_out1_programs(fam):
    fam['layout'][1]['start'] = 129


def swap_standard_order(fam):
    o = fam['orders']['standard']
    o[0], o[-1] = o[-1], o[0]


class ConfigTablesTest(unittest.TestCase):
    def run_gen(self, change=None):
        with tempfile.TemporaryDirectory() as d:
            data = os.path.join(d, 'data')
            shutil.copytree(os.path.join(TOP, 'data'), data)
            if change:
                change(data)
            out = os.path.join(d, 'out')
            r = subprocess.run([sys.executable, GEN, data, out], capture_output=True, text=True, timeout=60)
            header = ''
            if r.returncode == 0:
                with open(os.path.join(out, 'Config_conditions_if.h'), encoding='utf-8') as f:
                    header = f.read()
            return r.returncode, r.stderr, header

    def test_real_data_builds(self):
        rc, err, header = self.run_gen()
        self.assertEqual(rc, 0, err)
        for line in ('e_c_out1_p1_input_used = 128,', 'e_c_out1_p1_delay = 137,', 'e_c_out4_whirlpool = 209,',
                     'e_c_out10_p1_input_used = 304,', 'e_c_out10_p6_delay = 375,', 'e_c_out1_p1_t_limit_fixed = 381,',
                     'e_c_out3_p1_t_limit_fixed = 404,', 'e_c_out9_p3_button_timer = 585,',
                     'e_c_backwash_failed_date_set = 586,', 'e_c_max = 588,'):
            self.assertIn(line, header)

    def test_broken_data_is_refused(self):
        cases = [
            ('numbering shifted', edit_family(shift_out1_programs), 'given twice'),
            ('program order changed', edit_family(swap_standard_order), 'e_c_out1_p1_input_used should be 128'),
            ('doubled value', append('conditions.csv', '12,e_c_extra,true'), 'value 12 given twice'),
            ('rule on a numeric item', append('conditions.csv', '588,e_c_bad,E3017 in 7005'), 'not an enumeration item'),
            ('unreadable rule', append('conditions.csv', '588,e_c_bad,T is 7131'), 'cannot read term'),
            ('value past the end', append('conditions.csv', '588,e_c_bad,true'), 'cover 0..587'),
            ('bromine chain', append('clbr_map.csv', '3033,3049'), 'chains are not allowed'),
            ('twin of another kind', append('clbr_map.csv', '3016,4016'), 'different blocks or kinds'),
        ]
        for label, change, message in cases:
            with self.subTest(label):
                rc, err, _ = self.run_gen(change)
                self.assertEqual(rc, 1)
                self.assertIn(message, err)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
