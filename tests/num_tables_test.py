#!/usr/bin/env python3
"""The numeric generator refuses rows that break their own limits or a stated fact, or that show
the name of another item.

Usage: num_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import os
import sys
import tempfile

from gen_check import SOURCE, fresh_data, mutate, refusals, run

GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'num_tables.py')
FILES = ('num.csv', 'num_var.csv', 'num_facts.csv', 'items.csv')


CASES = [
    # label, file, id, changes, text expected in the error
    ('default above max', 'num.csv', 3001, {'def3': '851'}, 'default 3 = 851 outside'),
    ('step that does not divide the range', 'num.csv', 3001, {'step': '7'}, 'does not divide'),
    ('min above max', 'num_var.csv', 4001, {'min': '2000'}, 'min 2000 > max'),
    ('placeholder with a value', 'num.csv', 3300, {'max': '5'}, 'placeholder keeps'),
    ('placeholder made visible', 'num.csv', 3300, {'condition': '0'}, 'placeholder keeps'),
    ('stated fact broken', 'num.csv', 3118, {'def0': '240'}, 'stated 250'),
    ('three decimals', 'num.csv', 3001, {'decimals': '3'}, 'decimals 3'),
    ('shown row without a name', 'num_var.csv', 4001, {'name_en': ''}, 'has no English name'),
    ('a status name on a mode row', 'num_var.csv', 4088, {'name_en': 'Status output 10'}, 'the word "status"'),
    ('another device on the row', 'num_var.csv', 4093, {'name_en': 'Mode eco mode'}, 'the word "eco"'),
    ('the plain point on the lower point', 'num_var.csv', 4007, {'name_en': 'pH calibration signal'}, '"lower"'),
    ('another output number', 'num_var.csv', 4078, {'name_en': 'Mode output 10'}, 'the number of out1'),
    ('another program number', 'num.csv', 3523, {'name_en': 'Output 1 program 2 combined chlorine ON level'},
     'the number of p1'),
    ('two channels with one name', 'num_var.csv', 4127, {'name_en': 'Signal plugin0'}, 'also the name of'),
    # A stated count is reported at its fact.
    ('one simulated row too many', 'num_var.csv', 4129, {'simulate': '1'}, '59 rows have simulate set, stated 58',
     'num_facts.csv'),
    ('one simulated row too few', 'num.csv', 3589, {'simulate': '0'}, '57 rows have simulate set', 'num_facts.csv'),
]

# Mutations the generator accepts: (label, [(file, id, changes), ...]).
ACCEPTED = [
    ('chlorine and bromine variant share a name', [
        ('num.csv', 3055, {'name_en': 'Redox maximum dosing time'}),
        ('num.csv', 3056, {'name_en': 'Redox maximum dosing time'})]),
]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        failures = refusals(GEN, tmp, FILES, CASES)
        out = os.path.join(tmp, 'out')
        for label, edits in ACCEPTED:
            data = fresh_data(tmp, FILES)
            for name, ident, changes in edits:
                mutate(os.path.join(data, name), ident, changes)
            r = run(GEN, data, out)
            if r.returncode != 0:
                failures.append(f'{label}: refused: {r.stderr.strip()[:300]}')
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
