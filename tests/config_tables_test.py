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


def replace(name, old, new):
    def apply(d):
        path = os.path.join(d, name)
        with open(path, newline='', encoding='utf-8') as f:
            text = f.read()
        if old not in text:
            raise AssertionError(f'{name}: fixture text "{old}" not found')
        with open(path, 'w', newline='', encoding='utf-8') as f:
            f.write(text.replace(old, new, 1))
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
            # The option lists must hold what the rules compare with.
            ('pump switch type without the output choice', replace('enum_types.csv', '7630,7217 7471,', '7630,7217,'),
             'e_c_pump_input1_used: 7471 is not an option of 5178'),
            ('a value stated as no option offered', replace('enum_types.csv', '7630,7217 7471,', '7630,7217 7471 7218,'),
             'e_c_pump_input1_button: 7218 is an option of 5178 but is written as none'),
            ('variant without bromine', replace('enum_types.csv', '7641,7131 7132 7130,', '7641,7131 7130,'),
             'e_c_bk_br: 7132 is not a value the controller type takes'),
            ('models without the test model', replace('enum_types.csv', ' 7372 7373 7472,authored', ' 7372 7472,authored'),
             'e_c_config_test: 7373 is not a model the I/O controller reports'),
            ('eco mode without inactive', replace('enum_types.csv', '7634,7006 7009 7250 7002,', '7634,7009 7250 7002,'),
             'e_c_eco_active: 7006 is not an option of 5191'),
            ('program type without backwash', replace('enum_types.csv', ' 7513 7519,authored', ' 7513,authored'),
             'program 1.1: 7519 is not an option of its type item 5759'),
            ('output 10 function without universal', replace('enum_types.csv', '7629,7494 7049 7050,', '7629,7049 7050,'),
             '7494 is not an option of 22031'),
            # Items stated by number are real rows; the map's twins play the same part.
            ('family item left a placeholder', replace('items.csv', '4,5143,e_enum_out1_p1_button,35,1,given',
                                                       '4,5143,e_enum_spare_5143,35,1,placeholder'),
             'family item 5143 is e_enum_spare_5143'),
            ('twin of another role', replace('clbr_map.csv', '4009,4016', '4009,4088'),
             '4088 e_num_mode_out10 is no bromine twin of 4009 e_num_cl_cal_var'),
            ('twin left a placeholder', replace('items.csv', '3,4101,e_num_br_dos_rate,34,3,authored',
                                                '3,4101,e_num_var_spare_4101,34,3,placeholder'),
             'one side of the pair is a placeholder'),
            ('a pair dropped', replace('clbr_map.csv', '4036,4101\n', ''), '89 pairs, stated 90'),
        ]
        for label, change, message in cases:
            with self.subTest(label):
                rc, err, _ = self.run_gen(change)
                self.assertEqual(rc, 1)
                self.assertIn(message, err)


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1])
