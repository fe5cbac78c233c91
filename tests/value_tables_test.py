#!/usr/bin/env python3
"""The generator of the code, time, date, phone-number and text tables refuses defaults its kind
cannot hold, secrets that are not hidden, placeholders that could be shown and broken facts.

Usage: value_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import os
import sys
import tempfile

from gen_check import SOURCE, refusals

GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'value_tables.py')
FILES = ('code.csv', 'time.csv', 'date.csv', 'phone.csv', 'text.csv', 'value_facts.csv', 'items.csv')


CASES = [
    # label, file, id, changes, text expected in the error
    ('hour 24', 'time.csv', 8502, {'def4': '24:00'}, 'default "24:00"'),
    ('minute 60', 'time.csv', 8502, {'def0': '08:60'}, 'default "08:60"'),
    ('seconds on a row of 4', 'time.csv', 8502, {'def0': '08:00:00'}, 'default "08:00:00"'),
    ('time width 5', 'time.csv', 8502, {'no_of_chars': '5'}, '4 or 6'),
    ('31 April', 'date.csv', 9519, {'def0': '31.04.2024'}, 'default "31.04.2024"'),
    ('29 February 2100', 'date.csv', 9519, {'def0': '29.02.2100'}, 'default "29.02.2100"'),
    ('year 2005', 'date.csv', 10001, {'def9': '01.01.2005'}, 'default "01.01.2005"'),
    ('code of one digit', 'code.csv', 8009, {'no_of_chars': '1', **{f'def{i}': '7' for i in range(10)}},
     'a code has 4 to 49 digits'),
    ('code shorter than its row', 'code.csv', 8009, {'def2': '771'}, 'default "771"'),
    ('code with a letter', 'code.csv', 8009, {'def2': '77a5'}, 'default "77a5"'),
    ('phone number with a letter', 'phone.csv', 11501, {'def0': '0800x'}, 'default "0800x"'),
    ('address that is no address', 'text.csv', 10537, {'def_en': '192.168.0.256'}, 'default "192.168.0.256"'),
    ('text wider than its input', 'text.csv', 10504, {'def_en': 'a much too long user name'}, 'not a valid text'),
    ('odd input width', 'text.csv', 10504, {'no_of_chars': '13'}, 'input width 13'),
    ('password shown', 'text.csv', 10574, {'hide': '0'}, 'must be hidden'),
    ('PIN shown', 'text.csv', 10564, {'hide': '0'}, 'must be hidden'),
    ('placeholder made visible', 'time.csv', 8546, {'cond1': '0'}, 'never-true condition'),
    ('shown row without its name', 'date.csv', 9505, {'name_en': ''}, 'has no English name'),
    ('stated code broken', 'code.csv', 8038, {'def5': '583018'}, 'stated 583017'),
    ('stated password broken', 'text.csv', 10528, {'def_en': 'kqzt9'}, 'stated kqzt12'),
    ('rows out of order', 'phone.csv', 11502, {'id': '11509'}, 'once each, in order'),
]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        failures = refusals(GEN, tmp, FILES, CASES)
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
