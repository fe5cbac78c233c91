#!/usr/bin/env python3
"""The home screen generator refuses boxes that name unknown items, placeholders or items of the
wrong kind, broken layouts, links the menu tree does not know and unknown conditions.

Usage: home_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import os
import sys
import tempfile

from gen_check import SOURCE, refusals

GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'home_tables.py')
FILES = tuple(sorted(os.listdir(os.path.join(SOURCE, 'data'))))
LAYOUT = ('e_box_measure_ph e_box_measure_cl e_box_measure_mv e_box_measure_t e_box_dos_ph e_box_dos_cl '
          'e_box_dos_mv e_box_dos_t e_box_html_al_ph e_box_html_al_cl e_box_html_al_mv')

CASES = [
    # label, file, row, changes, text expected in the error[, file the error names]
    ('unknown value item', 'box_measure.csv', 16501, {'value': 'e_num_ph_typo'}, 'value "e_num_ph_typo" is no item'),
    ('placeholder rate item', 'box_dos.csv', 16601, {'dos_rate': 'e_num_spare_3005'},
     'rate item "e_num_spare_3005" is a placeholder'),
    ('setting as a unit', 'box_addon_value.csv', 17151, {'unit': 'e_num_ph_setpoint'},
     'unit "e_num_ph_setpoint" has kind 34'),
    ('link to a menu no home entry names', 'box_html.csv', 16701, {'link': 'e_menu_mode_of_operation'},
     'link e_menu_mode_of_operation has no "home" row in menu_entries.csv'),
    ('home entry linked by no box', 'box_addon_switch.csv', 17119, {'link': ''},
     'e_menu_btc is said to open from the home screen, but no box links it', 'menu_entries.csv'),
    ('box row missing', 'box_dos.csv', 16605, {'id': '16606', 'name': 'e_box_dos_mv'},
     'id 16606 out of order, expected 16605'),
    ('wrong name for the id', 'box_measure.csv', 16502, {'name': 'e_box_measure_br'},
     "name e_box_measure_br is not the item data's name of 16502"),
    ('eleven boxes', 'home_menus.csv', 16907, {'layout': LAYOUT}, '11 boxes, a home menu has 12 fixed slots or none'),
    ('a menu as a box', 'home_menus.csv', 16907, {'layout': LAYOUT + ' e_menu_ph_context'},
     'box "e_menu_ph_context" has kind 1'),
    ('layout of an unknown model', 'home_menus.csv', 16908, {'layout': 'as e_home_menu_xxx'},
     '"as e_home_menu_xxx" names no earlier home menu'),
    ('help with three marks', 'home_menus.csv', 16901, {'help_en': 'Serial # IP # MAC #'}, 'four "#" marks'),
    ('unknown condition', 'home_addons.csv', ('box', 'e_box_addon_btc'), {'condition': 'e_c_btc_on'},
     'condition "e_c_btc_on" is unknown'),
    ('add-on listed twice', 'home_addons.csv', ('box', 'e_box_addon_btc'), {'box': 'e_box_addon_filter_pump'},
     'e_box_addon_filter_pump listed twice'),
    ('value box as an add-on', 'home_addons.csv', ('box', 'e_box_addon_btc'), {'box': 'e_box_addon_value_conduct'},
     'box "e_box_addon_value_conduct" has kind 56'),
    ('pending output with a name', 'home_outputs.csv', ('output', 6), {'name_text': 'e_text_out1_name'},
     'a pending row has no name text yet'),
    ('output without a name text', 'home_outputs.csv', ('output', 2), {'name_text': ''}, 'name text is missing'),
]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        failures = refusals(GEN, tmp, FILES, CASES)
    for f in failures:
        print(f)
    print(f'{len(CASES) - len(failures)} of {len(CASES)} broken copies refused')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
