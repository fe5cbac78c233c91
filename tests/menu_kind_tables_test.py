#!/usr/bin/env python3
"""The icon, HTML and info-frame generator refuses broken copies of its data, naming the row.

Usage: menu_kind_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import os
import sys

from gen_check import SOURCE, changes_refused

GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'menu_kind_tables.py')


def place(grid, number, **fields):
    def change(rows):
        for r in rows:
            if r['menu'] == grid and r['place'] == str(number):
                r.update(fields)
        return rows
    return change


def where(key, value, **fields):
    def change(rows):
        for r in rows:
            if all(r[k] == v for k, v in zip(key, value)):
                r.update(fields)
        return rows
    return change


def drop(pred):
    return lambda rows: [r for r in rows if not pred(r)]


CASES = [
    # label, file, change, text expected in the error
    ('a placeholder in a place', 'icon_places.csv', place('e_icon_menu_vr3t', 5, item='e_menu_spare_1123'),
     'place "e_menu_spare_1123" is a placeholder'),
    ('an unknown item in a place', 'icon_places.csv', place('e_icon_menu_vr3t', 5, item='e_menu_nothing'),
     'place "e_menu_nothing" is not an identifier'),
    ('a setting in a place', 'icon_places.csv', place('e_icon_menu_vr3t', 5, item='e_num_ph_setpoint'),
     'place "e_num_ph_setpoint" has kind 34'),
    ('a blank place with a picture', 'icon_places.csv', place('e_icon_menu_addons', 17, file='opt.png'),
     'blank place 17 has the picture opt.png'),
    ('a used place without picture', 'icon_places.csv', place('e_icon_menu_vr3t', 5, file=''),
     'opens e_menu_config_ph but has no picture'),
    ('a picture not listed', 'icon_places.csv', place('e_icon_menu_vr3t', 5, file='ph.png'),
     'picture ph.png is not listed in menu_icons.csv'),
    ('a listed picture nobody uses', 'menu_icons.csv',
     lambda rows: rows + [{'icon': 'spare.png', 'source': 'authored', 'use': 'icon grid'}],
     'spare.png is listed but no menu uses it'),
    ('places out of order', 'icon_places.csv', place('e_icon_menu_vr3t', 5, place='6'),
     'place 6 out of order, expected 5'),
    ('a grid place the entries do not name', 'menu_entries.csv',
     drop(lambda r: r['menu'] == 'e_menu_communication' and r['via'] == 'e_icon_menu_vr2'),
     'e_icon_menu_vr2 leads to e_menu_communication, which menu_entries.csv does not list'),
    ('an entry for a grid that does not lead there', 'icon_places.csv',
     place('e_icon_menu_vr2', 18, item='', file=''),
     'e_menu_communication is listed for e_icon_menu_vr2, which does not lead to it'),
    ('a grid whose entries name different types', 'menu_entries.csv',
     where(('menu', 'via'), ('e_menu_alarms', 'e_icon_menu_vr2'), types='7124 7125'),
     'the entries of e_icon_menu_vr2 name different controller types'),
    ('an add-on grid with types its parents lack', 'menu_entries.csv',
     lambda rows: [dict(r, types='7472') if r['via'] == 'e_icon_menu_addons' else r for r in rows],
     'the entries of e_icon_menu_addons name the types 7472, but the grids that lead to it have'),
    ('a stated icon count broken', 'icon_menus.csv', where(('id',), ('17013',), no_of_icons='20'),
     'e_icon_menu_template uses 20 icons, stated 0'),
    ('a missing grid row', 'icon_menus.csv', drop(lambda r: r['id'] == '17005'),
     'id 17006 out of order, expected 17005'),
    ('a wrong grid name', 'icon_menus.csv', where(('id',), ('17004',), name='e_icon_menu_vr4'),
     '17004 is e_icon_menu_vr2, not e_icon_menu_vr4'),
    ('a help text too long', 'icon_menus.csv', where(('id',), ('17004',), help_en='x' * 1500),
     'help text longer than 1499 bytes'),
    ('a link with buttons', 'html_menus.csv', where(('id',), ('17203',), functions='e_f_ok'),
     'link e_html_menu_url_pdf_sd needs a target and no buttons'),
    ('a button that is no function', 'html_menus.csv', where(('id',), ('17201',), functions='e_num_ph_setpoint'),
     'function "e_num_ph_setpoint" has kind 34'),
    ('an HTML name too long', 'html_menus.csv', where(('id',), ('17201',), name_en='x' * 50),
     'name longer than 49 bytes'),
    ('an event icon not listed', 'event_names.csv', where(('id',), ('13001',), icon='power.gif'),
     'picture power.gif is not listed in menu_icons.csv'),
    ('an event name too long', 'event_names.csv', where(('id',), ('13001',), name_en='x' * 100),
     'name longer than 99 bytes'),
    ('a missing event row', 'event_names.csv', drop(lambda r: r['id'] == '13040'),
     'id 13041 out of order, expected 13040'),
    ('an event-log menu that opens no menu', 'eventlog_menus.csv',
     where(('id',), ('17601',), menu='e_num_ph_setpoint'), 'menu "e_num_ph_setpoint" has kind 34'),
    ('an info frame period that is no number', 'info_frames.csv', where(('id',), ('17701',), update_cycle_ms='soon'),
     'update_cycle_ms "soon" is not a number'),
]


def main():
    failures = changes_refused(GEN, CASES)
    for f in failures:
        print(f)
    print(f'{len(CASES) - len(failures)} of {len(CASES)} broken copies refused')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
