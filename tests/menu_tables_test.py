#!/usr/bin/env python3
"""The menu generator refuses broken copies of the menu data, naming the broken row.

Usage: menu_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'menu_tables.py')


def run(data_dir, out_dir):
    return subprocess.run([sys.executable, GEN, data_dir, out_dir], capture_output=True, text=True, timeout=120)


def edit(path, change):
    """Applies change(rows) to the CSV file's rows (a list of dicts) and writes it back."""
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
        fields = list(rows[0].keys())
    rows = change(rows)
    with open(path, 'w', newline='', encoding='utf-8') as f:
        w = csv.DictWriter(f, fieldnames=fields, lineterminator='\n')
        w.writeheader()
        w.writerows(rows)


def set_field(key, value, field, new):
    def change(rows):
        for r in rows:
            if r[key] == value:
                r[field] = new
        return rows
    return change


def drop(pred):
    return lambda rows: [r for r in rows if not pred(r)]


def append(row):
    return lambda rows: rows + [row]


def rows_of(menu, items):
    return [{'menu': menu, 'item': i, 'source': 'authored'} for i in items]


def shown_settings(n):
    """The first n numeric settings that are no placeholders."""
    with open(os.path.join(SOURCE, 'data', 'items.csv'), newline='', encoding='utf-8') as f:
        rows = [r for r in csv.DictReader(f) if r['kind'] == '34' and r['class'] == '1'
                and r['source'].strip() != 'placeholder' and not r['name'].endswith(('_min', '_max'))]
    return [r['name'] for r in rows[:n]]


CASES = [
    # label, file, change, text expected in the error
    ('a placeholder row', 'menu_rows.csv', append(rows_of('e_menu_config_ph', ['e_num_spare_3005'])[0]),
     'e_num_spare_3005" is a placeholder'),
    ('an unknown item', 'menu_rows.csv', append(rows_of('e_menu_config_ph', ['e_num_no_such_item'])[0]),
     'is not an identifier'),
    ('a menu that lists itself', 'menu_rows.csv', append(rows_of('e_menu_config_ph', ['e_menu_config_ph'])[0]),
     'e_menu_config_ph lists itself'),
    ('more than 60 rows', 'menu_rows.csv', lambda rows: rows + rows_of('e_menu_test_demo', shown_settings(61)),
     'has more than 60 rows'),
    ('an unreachable menu', 'menu_rows.csv', drop(lambda r: r['item'] == 'e_menu_out1_advanced'),
     'e_menu_out1_advanced is reachable from no root or icon menu'),
    ('a grid entry lost', 'menu_entries.csv',
     drop(lambda r: r['menu'] == 'e_menu_communication' and r['via'].startswith('e_icon_menu')),
     'e_menu_communication is reachable from no root'),
    ('a menu reachable only on a model without it', 'menus.csv',
     set_field('name', 'e_menu_out1_advanced', 'conditions', 'e_c_bk_cl e_c_vr2'),
     'e_menu_out1_advanced is reachable from no root'),
    ('a setting in no menu', 'menu_rows.csv', drop(lambda r: r['item'] == 'e_num_flock_min_on_time'),
     'setting 3394 e_num_flock_min_on_time sits in no reachable menu'),
    ('an unshown setting that a menu shows', 'menu_unshown.csv',
     append({'item': 'e_num_ph_setpoint', 'reason': 'internal'}), 'sits in a reachable menu'),
    ('an unshown setting without reason', 'menu_unshown.csv',
     set_field('item', 'e_code_input_1', 'reason', ''), 'listed without a reason'),
    ('the level-0 count broken', 'menus.csv', set_field('name', 'e_menu_language', 'level_web', '1'),
     'count_level_0 is 507, stated 508'),
    ('the open count broken', 'menus.csv', set_field('name', 'e_menu_language', 'access_web', '0'),
     'count_open is 620, stated 621'),
    ('a stated level broken', 'menus.csv', set_field('name', 'e_menu_master', 'level_lan', '3'),
     'e_menu_master level is [4, 3, 4], stated 4'),
    ('a stated pop-up broken', 'menus.csv', set_field('name', 'e_menu_reset_codes', 'popup', ''),
     'e_menu_reset_codes popup is None, stated e_popup_reset_codes_entry'),
    ('a program type broken', 'menus.csv', set_field('name', 'e_menu_out3_p2', 'program_type', '22068'),
     'e_menu_out3_p2 program_type is 22068, stated 22056'),
    ('a program page without its type row', 'menu_rows.csv',
     drop(lambda r: r['menu'] == 'e_menu_out1_p1' and r['item'] == 'e_enum_out1_p1_type'),
     'e_menu_out1_p1 does not list its program-type item'),
    ('an unknown condition', 'menus.csv', set_field('name', 'e_menu_config_ph', 'conditions', 'e_c_nothing'),
     '"e_c_nothing" is not a condition'),
    ('a missing menu row', 'menus.csv', drop(lambda r: r['id'] == '1500'), 'no row for the menus [1500]'),
    ('a wrong menu name', 'menus.csv', set_field('id', '1003', 'name', 'e_menu_ph'),
     '1003 is e_menu_config_ph, not e_menu_ph'),
    ('a name too long', 'menus.csv', set_field('id', '1003', 'name_en', 'x' * 100), 'longer than 99 bytes'),
    ('a function that is no function', 'menus.csv', set_field('id', '1003', 'functions', 'e_num_ph_setpoint'),
     'function "e_num_ph_setpoint" has kind 34'),
    ('a menu hidden by a setting only it shows', 'menus.csv',
     set_field('name', 'e_menu_heating', 'conditions', 'e_c_heating_active'),
     'e_menu_heating hides behind e_enum_heating_mode, which only it and the pages behind it show'),
    ('a pending row that names no number', 'menu_rows.csv',
     append({'menu': 'e_menu_config_ph', 'item': 'e_num_ph_setpoint', 'source': 'pending'}),
     'pending row "e_num_ph_setpoint" is not an identifier number'),
]


def make_real(ident, name):
    """The item data turns a placeholder into a real setting."""
    def change(rows):
        for r in rows:
            if r['id'] == str(ident):
                r['name'], r['source'] = name, 'assigned'
        return rows
    return change


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, 'data')
        shutil.copytree(os.path.join(SOURCE, 'data'), base)
        out = os.path.join(tmp, 'out')
        result = run(base, out)
        if result.returncode != 0:
            print(f'the real data fails:\n{result.stderr}')
            return 1
        for label, name, change, expected in CASES:
            work = os.path.join(tmp, 'case')
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(base, work)
            edit(os.path.join(work, name), change)
            result = run(work, out)
            if result.returncode == 0 or expected not in result.stderr:
                failures.append(f'{label}: rc {result.returncode}, wanted "{expected}" in\n{result.stderr[:2000]}')
        # A pending row comes into its menu once the item data makes its item real, so the
        # settings check still holds; a real setting that no row expects breaks the build.
        work = os.path.join(tmp, 'case')
        shutil.rmtree(work, ignore_errors=True)
        shutil.copytree(base, work)
        edit(os.path.join(work, 'items.csv'), make_real(22056, 'e_enum_out3_p2_type'))
        result = run(work, out)
        with open(os.path.join(out, 'Hmi_Standard_Menu_tables.cpp'), encoding='utf-8') as f:
            row = [line for line in f if line.rstrip().endswith('// 1612 e_menu_out3_p2')]
        if result.returncode != 0 or not row or '{22056, ' not in row[0]:
            failures.append(f'pending row not taken in: rc {result.returncode}\n{result.stderr[:2000]}')
        edit(os.path.join(work, 'items.csv'), make_real(5007, 'e_enum_new_setting'))
        result = run(work, out)
        if result.returncode == 0 or 'setting 5007 e_enum_new_setting sits in no reachable menu' not in result.stderr:
            failures.append(f'a new setting in no menu passed: rc {result.returncode}\n{result.stderr[:2000]}')
    for f in failures:
        print(f)
    print(f'{len(CASES) - len(failures)} of {len(CASES)} broken copies refused')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
