#!/usr/bin/env python3
"""The pop-up, sequence and function-button generator refuses broken copies of its data, naming
the file at fault.

Usage: popup_tables_test.py BUILD_DIR (the build folder is not used; the data is copied).
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_check import SOURCE, refusals  # noqa: E402

GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'popup_tables.py')
FILES = tuple(f for f in os.listdir(os.path.join(SOURCE, 'data')) if f.endswith(('.csv', '.json')))
FACTS = 'menu_kind_facts.csv'

CASES = [
    # label, file, id, changes, text expected in the error[, file the error names]
    ('a type count broken', 'popups.csv', 12592, {'type': 'entry'}, 'count_types are', FACTS),
    ('a button count broken', 'popups.csv', 12600, {'buttons': 'e_f_ok'}, 'count_buttons are', FACTS),
    ('a stated type broken', 'popups.csv', 12541, {'type': 'standard'},
     'e_popup_ph_wizard type is "standard", stated "entry"', FACTS),
    ('a stated button broken', 'popups.csv', 12595, {'buttons': 'e_f_cancel e_f_ok'},
     'e_popup_ip_wizard buttons is "e_f_cancel e_f_ok"', FACTS),
    ('a menu\'s notice that does not continue to it', 'popups.csv', 12587, {'type': 'standard'},
     'stands in front of e_menu_filter_pump'),
    ('a button that is no function', 'popups.csv', 12501, {'buttons': 'e_num_ph_setpoint'},
     'button "e_num_ph_setpoint" has kind 34'),
    ('a wrong pop-up name', 'popups.csv', 12503, {'name': 'e_popup_x'},
     '12503 is e_popup_setpoint_below_lower_alarm, not e_popup_x'),
    ('an action without its menu', 'popups.csv', 12610, {'raised_by': ''}, 'raised_by "" is not an identifier'),
    ('an action without its button', 'popups.csv', 12626, {'buttons': 'e_f_cancel'},
     'runs on e_f_ok, which is not a button'),
    ('an unknown action', 'popups.csv', 12626, {'action': 'format_card'}, 'action "format_card" is none of'),
    ('the address marks missing', 'popups.csv', 12578, {'text_en': 'Applied.'}, 'needs 2 "#"'),
    ('the attempts mark missing', 'popups.csv', 12560, {'text_en': 'Attempts remain.'}, 'needs 1 "#"'),
    ('a bromine twin with other buttons', 'popups.csv', 12612, {'buttons': 'e_f_cancel e_f_ok'},
     'other buttons than its chlorine twin'),
    ('a headline too long', 'popups.csv', 12501, {'headline_en': 'x' * 100}, 'headline_en longer than 99 bytes'),
    ('a text too long', 'popups.csv', 12501, {'text_en': 'x' * 1500}, 'text_en longer than 1499 bytes'),
    ('a pop-up without text', 'popups.csv', 12501, {'text_en': ''}, 'has no English text'),
    ('a sequence step that is no menu', 'sequences.csv', 12003,
     {'menus': 'e_menu_cal_ph_1 e_num_ph_setpoint e_menu_cal_ph_results'}, 'menu "e_num_ph_setpoint" has kind 34'),
    ('a sequence the menu tree does not know', 'sequences.csv', 12003, {'menus': 'e_menu_cal_ph_1'},
     "which has ['e_menu_cal_ph_results'] more"),
    ('a sequence condition unknown', 'sequences.csv', 12003, {'conditions': 'e_c_nothing'},
     '"e_c_nothing" is not a condition'),
    ('a sequence level out of range', 'sequences.csv', 12003, {'level_web': '6'}, 'level_web "6" outside 0..5'),
    ('a sequence level item that is no enumeration', 'sequences.csv', 12003, {'level_item': 'e_num_ph_setpoint'},
     'level_item "e_num_ph_setpoint" has kind 34'),
    ('a sequence out of order', 'sequences.csv', 12004, {'id': '12005'}, '12005 given twice'),
    ('a stated button condition lost', 'menu_functions.csv', 15073, {'conditions': ''},
     'e_f_webportal_config conditions is ""', FACTS),
    ('the unused button shown', 'menu_functions.csv', 15020, {'conditions': ''}, 'keeps the never-true condition'),
    ('a caption too long', 'menu_functions.csv', 15001, {'name_en': 'x' * 100}, 'name_en longer than 99 bytes'),
    ('a button without caption', 'menu_functions.csv', 15002, {'name_en': ''}, 'e_f_cancel has no English name'),
]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        failures = refusals(GEN, tmp, FILES, CASES)
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
