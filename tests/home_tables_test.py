#!/usr/bin/env python3
"""The home screen generator refuses broken copies of its data, naming the broken row.

Usage: home_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'home_tables.py')


def run(data_dir, out_dir):
    return subprocess.run([sys.executable, GEN, data_dir, out_dir], capture_output=True, text=True, timeout=120)


def edit(path, change):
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


LAYOUT = ('e_box_measure_ph e_box_measure_cl e_box_measure_mv e_box_measure_t e_box_dos_ph e_box_dos_cl '
          'e_box_dos_mv e_box_dos_t e_box_html_al_ph e_box_html_al_cl e_box_html_al_mv')

# (label, file, change, expected text in the error)
CASES = [
    ('unknown value item', 'box_measure.csv', set_field('id', '16501', 'value', 'e_num_ph_typo'),
     'box_measure.csv:2: value "e_num_ph_typo" is no item'),
    ('placeholder rate item', 'box_dos.csv', set_field('id', '16601', 'dos_rate', 'e_num_spare_3005'),
     'rate item "e_num_spare_3005" is a placeholder'),
    ('setting as a unit', 'box_addon_value.csv', set_field('id', '17151', 'unit', 'e_num_ph_setpoint'),
     'unit "e_num_ph_setpoint" has kind 34'),
    ('link to a menu no home entry names', 'box_html.csv', set_field('id', '16701', 'link', 'e_menu_mode_of_operation'),
     'link e_menu_mode_of_operation has no "home" row in menu_entries.csv'),
    ('home entry linked by no box', 'box_addon_switch.csv', set_field('id', '17119', 'link', ''),
     'e_menu_btc is said to open from the home screen, but no box links it'),
    ('box row missing', 'box_dos.csv', drop(lambda r: r['id'] == '16605'),
     'id 16606 out of order, expected 16605'),
    ('wrong name for the id', 'box_measure.csv', set_field('id', '16502', 'name', 'e_box_measure_br'),
     'name e_box_measure_br is not the item data\'s name of 16502'),
    ('eleven boxes', 'home_menus.csv', set_field('id', '16907', 'layout', LAYOUT),
     '11 boxes, a home menu has 12 fixed slots or none'),
    ('a menu as a box', 'home_menus.csv',
     set_field('id', '16907', 'layout', LAYOUT + ' e_menu_ph_context'), 'box "e_menu_ph_context" has kind 1'),
    ('layout of an unknown model', 'home_menus.csv', set_field('id', '16908', 'layout', 'as e_home_menu_xxx'),
     '"as e_home_menu_xxx" names no earlier home menu'),
    ('unknown condition', 'home_addons.csv', set_field('box', 'e_box_addon_btc', 'condition', 'e_c_btc_on'),
     'condition "e_c_btc_on" is unknown'),
    ('add-on listed twice', 'home_addons.csv', set_field('box', 'e_box_addon_btc', 'box', 'e_box_addon_filter_pump'),
     'e_box_addon_filter_pump listed twice'),
    ('value box as an add-on', 'home_addons.csv', set_field('box', 'e_box_addon_btc', 'box', 'e_box_addon_value_conduct'),
     'box "e_box_addon_value_conduct" has kind 56'),
    ('pending output with a name', 'home_outputs.csv', set_field('output', '6', 'name_text', 'e_text_out1_name'),
     'a pending row has no name text yet'),
    ('output without a name text', 'home_outputs.csv', set_field('output', '2', 'name_text', ''),
     'name text is missing'),
    ('help with three marks', 'home_menus.csv', set_field('id', '16901', 'help_en', 'Serial # IP # MAC #'),
     'four "#" marks'),
]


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
    for f in failures:
        print(f)
    print(f'{len(CASES) - len(failures)} of {len(CASES)} broken copies refused')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
