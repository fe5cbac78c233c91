#!/usr/bin/env python3
"""The generator of the switch outputs' id table refuses item data that lacks a setting of an
output: a renamed or lost row would leave that setting without effect.

Usage: switchout_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import os
import sys

from gen_check import SOURCE, changes_refused

GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'switchout_tables.py')


def renamed(old, new):
    def change(rows):
        for r in rows:
            if r['name'] == old:
                r['name'] = new
        return rows
    return change


def made_placeholder(name):
    def change(rows):
        for r in rows:
            if r['name'] == name:
                r['source'] = 'placeholder'
        return rows
    return change


CASES = [
    ('weekday set renamed', 'items.csv', renamed('e_enum_out7_day_of_week_3', 'e_enum_weekday_selection_x'),
     'e_enum_out7_day_of_week_3'),
    ('program setting a placeholder', 'items.csv', made_placeholder('e_num_out5_p2_ext_timer'),
     'e_num_out5_p2_ext_timer'),
    ('safety switch a placeholder', 'items.csv', made_placeholder('e_enum_menu_out3_code'), 'e_enum_menu_out3_code'),
]


def main():
    failures = changes_refused(GEN, CASES)
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
