#!/usr/bin/env python3
"""The generator of the code, time, date, phone-number and text tables refuses defaults its kind
cannot hold, secrets that are not hidden, placeholders that could be shown and broken facts.

Usage: value_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'value_tables.py')
FILES = ('code.csv', 'time.csv', 'date.csv', 'phone.csv', 'text.csv', 'value_facts.csv', 'items.csv')


def run(data_dir, out_dir):
    return subprocess.run([sys.executable, GEN, data_dir, out_dir], capture_output=True, text=True, timeout=60)


def mutate(path, ident, changes):
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
        fields = list(rows[0].keys())
    for r in rows:
        if r['id'] == str(ident):
            r.update(changes)
    with open(path, 'w', newline='', encoding='utf-8') as f:
        w = csv.DictWriter(f, fieldnames=fields)
        w.writeheader()
        w.writerows(rows)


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
    ('placeholder made visible', 'time.csv', 8503, {'cond1': '0'}, 'never-true condition'),
    ('shown row without its name', 'date.csv', 9505, {'name_en': ''}, 'has no English name'),
    ('stated code broken', 'code.csv', 8038, {'def5': '583018'}, 'stated 583017'),
    ('stated password broken', 'text.csv', 10528, {'def_en': 'kqzt9'}, 'stated kqzt12'),
    ('rows out of order', 'phone.csv', 11502, {'id': '11509'}, 'once each, in order'),
]


def fresh_data(tmp):
    data = os.path.join(tmp, 'data')
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    for f in FILES:
        shutil.copy(os.path.join(SOURCE, 'data', f), data)
    return data


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'out')
        good = run(os.path.join(SOURCE, 'data'), out)
        if good.returncode != 0:
            failures.append(f'the data itself fails: {good.stderr}')
        for label, name, ident, changes, expect in CASES:
            data = fresh_data(tmp)
            mutate(os.path.join(data, name), ident, changes)
            r = run(data, out)
            if r.returncode != 1 or expect not in r.stderr or f'{name}' not in r.stderr:
                failures.append(f'{label}: rc {r.returncode}, stderr {r.stderr.strip()[:300]}')
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
