#!/usr/bin/env python3
"""Generates the home screen tables: home menus, their boxes, the add-on list and the output list.

Usage: home_tables.py DATA_DIR OUT_DIR

Inputs (data/):
  home_menus.csv        one row per home menu: the 12 boxes in slot order (item names), or
                        "as <home menu>" for a layout shared with an earlier row, names and help.
  box_measure.csv, box_dos.csv, box_html.csv, box_addon_switch.csv, box_addon_value.csv
                        one row per box of the kind's block (markers excluded), in id order:
                        the items the box shows, its unit, icons, update cycle and link.
  home_addons.csv       the optional boxes in the order they fill the add-on slots, each with the
                        configuration condition that shows it.
  home_outputs.csv      outputs 1 to 10: add-on box, button setting and name text; a `pending`
                        row leaves the name text empty while the item data has none.

Writes Hmi_Home_Menu_tables.h / .cpp. The run fails naming file and line when a row names an
unknown item, a placeholder or an item of the wrong kind; when a box block is not covered row by
row; when a layout names anything but a box or has not 12 slots; when a link is no standard menu
or is missing from the home entries of menu_entries.csv (or such an entry is linked by no box);
or when a condition is unknown.
"""
import csv
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import config_tables  # noqa: E402
from genlib import c_string, write_if_changed  # noqa: E402

LANGUAGES = 17
NAME_BYTES, HELP_BYTES, HTML_BYTES, ICON_BYTES = 50, 1500, 200, 50
SLOTS, FIXED_SLOTS, MAX_ADDONS = 24, 12, 7
NUM, ENUMS, TEXTS, MENU, UNIT, BUTTONS = {34}, {35, 36, 60}, {37}, {1}, {52}, {60}
BOX_KINDS = {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 55, 56, 57, 59}
SOURCES = ('given', 'authored')

# Kind: (file, block base, last id of the block, C table, row type).
BLOCKS = {
    'measure': ('box_measure.csv', 16500, 16512, 'c_Box_measure', 'T_Box_measure_properties'),
    'dos': ('box_dos.csv', 16600, 16613, 'c_Box_dos', 'T_Box_dos_properties'),
    'html': ('box_html.csv', 16700, 16715, 'c_Box_html', 'T_Box_html_properties'),
    'addon_switch': ('box_addon_switch.csv', 17100, 17123, 'c_Box_addon_switch',
                     'T_Box_addon_switch_properties'),
    'addon_value': ('box_addon_value.csv', 17150, 17155, 'c_Box_addon_value', 'T_Box_addon_value_properties'),
}
HOME_BASE, HOME_LAST = 16900, 16917


class DataError(Exception):
    pass


def read_csv(data_dir, name):
    with open(os.path.join(data_dir, name), newline='', encoding='utf-8') as f:
        reader = csv.DictReader(f)
        for r in reader:
            yield f'{name}:{reader.line_num}', {k: (v or '').strip() for k, v in r.items()}


class Model:
    def __init__(self, data_dir):
        self.data_dir = data_dir
        self.errors = []
        self.by_id, self.by_name = {}, {}
        for _, r in read_csv(data_dir, 'items.csv'):
            row = {'id': int(r['id']), 'name': r['name'], 'kind': int(r['kind']), 'source': r['source']}
            self.by_id.setdefault(row['id'], row)
            self.by_name[r['name']] = row
        self.conditions = config_tables.build(data_dir)[1]
        self.home_entries = {r['menu']: where for where, r in read_csv(data_dir, 'menu_entries.csv')
                             if r['via'] == 'home'}
        self.linked = set()

    def err(self, where, text):
        self.errors.append(f'{where}: {text}')

    def item(self, where, name, kinds, what, optional=True):
        """The item named name (None for an empty cell where allowed)."""
        if not name:
            if not optional:
                self.err(where, f'{what} is missing')
            return None
        row = self.by_name.get(name)
        if row is None:
            self.err(where, f'{what} "{name}" is no item')
        elif row['source'] == 'placeholder':
            self.err(where, f'{what} "{name}" is a placeholder')
        elif row['kind'] not in kinds:
            self.err(where, f'{what} "{name}" has kind {row["kind"]}, expected one of {sorted(kinds)}')
        else:
            return row
        return None

    def link(self, where, name):
        row = self.item(where, name, MENU, 'link')
        if row:
            self.linked.add(name)
            if name not in self.home_entries:
                self.err(where, f'link {name} has no "home" row in menu_entries.csv')
        return row

    def text(self, where, text, width, what):
        if len(text.encode('utf-8')) >= width:
            self.err(where, f'{what} is longer than {width - 1} bytes')
        return text

    def number(self, where, text, lo, hi, what):
        try:
            v = int(text)
        except ValueError:
            self.err(where, f'{what} "{text}" is no number')
            return lo
        if not lo <= v <= hi:
            self.err(where, f'{what} {v} is outside {lo}..{hi}')
        return v

    def block_rows(self, kind):
        """The rows of a box file, checked to cover its block's ids min+1..max-1 in order."""
        file, base, last, _, _ = BLOCKS[kind]
        expected = base + 1
        rows = {}
        for where, r in read_csv(self.data_dir, file):
            ident = self.number(where, r['id'], base + 1, last - 1, 'id')
            if ident != expected:
                self.err(where, f'id {ident} out of order, expected {expected}')
            expected = ident + 1
            own = self.by_id.get(ident)
            if own is None or own['name'] != r['name']:
                self.err(where, f'name {r["name"]} is not the item data\'s name of {ident}')
            if r['source'] not in SOURCES:
                self.err(where, f'source "{r["source"]}" is none of {SOURCES}')
            self.text(where, r['name_en'], NAME_BYTES, 'English name')
            rows[ident] = (where, r, own['kind'] if own else 0)
        if expected != last:
            self.err(file, f'rows end at {expected - 1}, the block at {last - 1}')
        return rows


def c_id(row):
    return row['name'] if row else 'e_no_item'


def c_bool(text):
    return 'TRUE' if text == '1' else 'FALSE'


class Writer:
    """Collects the strings of the tables so every distinct text is emitted once."""

    def __init__(self):
        self.pool = {}

    def ref(self, text):
        if text not in self.pool:
            self.pool[text] = f's{len(self.pool)}'
        return self.pool[text]

    def languages(self, text):
        r = self.ref(text)
        return '{' + ', '.join([r] * LANGUAGES) + '}'


def build(m):
    out = {}
    w = Writer()
    rows = {kind: m.block_rows(kind) for kind in BLOCKS}

    def table(kind, fmt):
        _, base, last, _, _ = BLOCKS[kind]
        body, names = [], []
        for ident in range(base, last + 1):
            where, r, k = rows[kind].get(ident, (None, None, 0))
            if r is None:
                body.append(f'    {{}}, // {ident} (block marker)')
                names.append(w.languages(''))
                continue
            body.append(f'    {{static_cast<E_Hmi_item_type>({k}), e_param_class_no_parameter, {{}}, '
                        f'{fmt(where, r)}}}, // {ident}')
            names.append(w.languages(r['name_en']))
        return body, names

    def measure(where, r):
        items = [m.item(where, r[c], NUM, c) for c in ('value', 'setpoint', 'lower_alarm', 'upper_alarm')]
        unit = m.item(where, r['unit'], UNIT, 'unit', optional=False)
        cycle = m.number(where, r['update_cycle_ms'], 100, 60000, 'update cycle')
        return (', '.join(c_id(i) for i in items) + f', {c_id(unit)}, {c_bool(r["setpoint_used"])}, '
                f'{cycle}u, {c_id(m.link(where, r["link"]))}')

    def dos(where, r):
        mode = m.item(where, r['mode'], ENUMS, 'mode item')
        dtype = m.item(where, r['dos_type'], ENUMS, 'dosing type item')
        rate = m.item(where, r['dos_rate'], NUM, 'rate item')
        icon_state = m.item(where, r['icon_state'], ENUMS, 'icon state item')
        unit = m.item(where, r['unit'], UNIT, 'unit', optional=False)
        icon = m.text(where, r['icon'], ICON_BYTES, 'icon')
        states = m.number(where, r['icon_states'], 1, 8, 'icon states')
        cycle = m.number(where, r['update_cycle_ms'], 100, 60000, 'update cycle')
        if r['dos_flag'] == '1' and not (mode and dtype):
            m.err(where, 'a dosing box needs its mode and dosing type items')
        return (f'{c_bool(r["dos_flag"])}, {c_id(mode)}, {c_id(dtype)}, {c_id(rate)}, {c_id(icon_state)}, '
                f'{c_string(icon)}, {states}u, {c_id(unit)}, {cycle}u, {c_id(m.link(where, r["link"]))}')

    def html(where, r):
        text = m.text(where, r['html'], HTML_BYTES, 'html')
        return f'{c_string(text)}, {c_id(m.link(where, r["link"]))}'

    def addon_switch(where, r):
        mode = m.item(where, r['mode_item'], NUM, 'mode item')
        status = m.item(where, r['status_item'], NUM, 'status item')
        mi = m.text(where, r['mode_icon'], ICON_BYTES, 'mode icon')
        si = m.text(where, r['status_icon'], ICON_BYTES, 'status icon')
        ms = m.number(where, r['mode_states'], 1, 8, 'mode icon states')
        ss = m.number(where, r['status_states'], 1, 8, 'status icon states')
        cycle = m.number(where, r['update_cycle_ms'], 100, 60000, 'update cycle')
        return (f'{c_id(mode)}, {c_string(mi)}, {ms}u, {c_id(status)}, {c_string(si)}, {ss}u, {cycle}u, '
                f'{c_id(m.link(where, r["link"]))}')

    def addon_value(where, r):
        value = m.item(where, r['value'], NUM, 'value')
        unit = m.item(where, r['unit'], UNIT, 'unit', optional=False)
        cycle = m.number(where, r['update_cycle_ms'], 100, 60000, 'update cycle')
        return f'{c_id(value)}, {c_id(unit)}, {cycle}u, {c_id(m.link(where, r["link"]))}'

    for kind, fmt in (('measure', measure), ('dos', dos), ('html', html), ('addon_switch', addon_switch),
                      ('addon_value', addon_value)):
        out[kind] = table(kind, fmt)

    # Home menus.
    layouts, home_rows = {}, {}
    for where, r in read_csv(m.data_dir, 'home_menus.csv'):
        ident = m.number(where, r['id'], HOME_BASE + 1, HOME_LAST - 1, 'id')
        own = m.by_id.get(ident)
        if own is None or own['name'] != r['name']:
            m.err(where, f'name {r["name"]} is not the item data\'s name of {ident}')
        if r['source'] not in SOURCES:
            m.err(where, f'source "{r["source"]}" is none of {SOURCES}')
        words = r['layout'].split()
        if words[:1] == ['as']:
            boxes = layouts.get(words[1]) if len(words) == 2 else None
            if boxes is None:
                m.err(where, f'"{r["layout"]}" names no earlier home menu with its own layout')
                boxes = []
        else:
            boxes = [m.item(where, b, BOX_KINDS, 'box', optional=False) for b in words]
            if boxes and len(boxes) != FIXED_SLOTS:
                m.err(where, f'{len(boxes)} boxes, a home menu has {FIXED_SLOTS} fixed slots or none')
            layouts[r['name']] = boxes
        m.text(where, r['name_en'], NAME_BYTES, 'English name')
        m.text(where, r['help_en'], HELP_BYTES, 'help')
        if r['help_en'].count('#') not in (0, 4):
            m.err(where, 'a help text has four "#" marks (serial number, address twice, MAC) or none')
        home_rows[ident] = (r, boxes)
    missing = [i for i in range(HOME_BASE + 1, HOME_LAST) if i not in home_rows]
    if missing:
        m.err('home_menus.csv', f'no row for {missing}')
    home_body, home_names, home_help = [], [], []
    for ident in range(HOME_BASE, HOME_LAST + 1):
        r, boxes = home_rows.get(ident, (None, []))
        slots = [c_id(b) for b in boxes] + ['e_no_item'] * (SLOTS - len(boxes))
        kind = 'e_item_type_home_menu' if r else 'e_item_type_invalid'
        home_body.append(f'    {{{kind}, e_param_class_no_parameter, {{}}, {len(boxes)}, FALSE, '
                         f'{{{", ".join(slots)}}}}}, // {ident}')
        home_names.append(w.languages(r['name_en'] if r else ''))
        home_help.append(w.languages(r['help_en'] if r else ''))

    # Add-on list and output list.
    addons, seen = [], set()
    base = BLOCKS['addon_switch'][1]
    for where, r in read_csv(m.data_dir, 'home_addons.csv'):
        box = m.item(where, r['box'], {55}, 'box', optional=False)
        if box and not base < box['id'] < BLOCKS['addon_switch'][2]:
            m.err(where, f'{r["box"]} is no add-on switch box')
        if r['box'] in seen:
            m.err(where, f'{r["box"]} listed twice')
        seen.add(r['box'])
        if r['condition'] not in m.conditions:
            m.err(where, f'condition "{r["condition"]}" is unknown')
        if r['source'] not in SOURCES:
            m.err(where, f'source "{r["source"]}" is none of {SOURCES}')
        addons.append(f'    {{{c_id(box)}, static_cast<E_Config_condition>({m.conditions.get(r["condition"], 0)})}},'
                      f' // {r["condition"]}')
    outputs = []
    for n, (where, r) in enumerate(read_csv(m.data_dir, 'home_outputs.csv'), start=1):
        if r['output'] != str(n):
            m.err(where, f'output {r["output"]} out of order, expected {n}')
        box = m.item(where, r['box'], {55}, 'box', optional=False)
        buttons = m.item(where, r['buttons'], BUTTONS, 'button setting', optional=False)
        whirl = m.item(where, r['whirlpool_buttons'], BUTTONS, 'whirlpool button setting')
        pending = r['source'] == 'pending'
        if r['source'] not in SOURCES + ('pending',):
            m.err(where, f'source "{r["source"]}" is none of {SOURCES + ("pending",)}')
        if pending and r['name_text']:
            m.err(where, 'a pending row has no name text yet; name it and mark the row given')
        name = m.item(where, r['name_text'], TEXTS, 'name text', optional=pending)
        outputs.append(f'    {{{c_id(box)}, {c_id(buttons)}, {c_id(whirl)}, {c_id(name)}}}, // output {n}')
    if len(outputs) != 10:
        m.err('home_outputs.csv', f'{len(outputs)} outputs, expected 10')
    unlinked = sorted(set(m.home_entries) - m.linked)
    for name in unlinked:
        m.err(m.home_entries[name], f'{name} is said to open from the home screen, but no box links it')
    return out, (home_body, home_names, home_help), addons, outputs, w


HEADER = '''// Generated by tools/hmi_gen/home_tables.py from data/home_*.csv and data/box_*.csv. Do not edit.
#pragma once

#include "Config_if.h"
#include "Hmi_if.h"

constexpr u16_t c_Home_Menu_slots = 24;
constexpr u16_t c_Home_Menu_fixed_slots = 12;
constexpr u16_t c_Home_Menu_max_addons = 7;

// Every row starts with the item type, the parameter class and the (empty) condition set.
typedef struct T_Home_Menu_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    T_Config_condition_set condition_set;
    s16_t no_of_boxes;
    boolean_t border_line;
    T_Hmi_item_id box_id[24]; // e_no_item for an empty slot
} T_Home_Menu_properties;

typedef struct T_Box_measure_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    T_Config_condition_set condition_set;
    T_Hmi_item_id value_id, setpoint_id, lower_alarm_id, upper_alarm_id;
    T_Hmi_item_id unit_id;
    boolean_t setpoint_used;
    u32_t update_cycle_in_ms;
    T_Hmi_item_id link_item_id;
} T_Box_measure_properties;

typedef struct T_Box_dos_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    T_Config_condition_set condition_set;
    boolean_t dos_flag;
    T_Hmi_item_id mode_id, dos_type_id, dos_rate_id, dos_icon_state_id;
    const c8_t* dos_icon;
    u16_t dos_icon_no_of_states;
    T_Hmi_item_id unit_id;
    u32_t update_cycle_in_ms;
    T_Hmi_item_id link_item_id;
} T_Box_dos_properties;

typedef struct T_Box_html_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    T_Config_condition_set condition_set;
    const c8_t* html;
    T_Hmi_item_id link_item_id;
} T_Box_html_properties;

typedef struct T_Box_addon_switch_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    T_Config_condition_set condition_set;
    T_Hmi_item_id mode_icon_state_id;
    const c8_t* mode_icon;
    u16_t mode_icon_no_of_states;
    T_Hmi_item_id status_icon_state_id;
    const c8_t* status_icon;
    u16_t status_icon_no_of_states;
    u32_t update_cycle_in_ms;
    T_Hmi_item_id link_item_id;
} T_Box_addon_switch_properties;

typedef struct T_Box_addon_value_properties {
    E_Hmi_item_type item_type;
    E_Hmi_param_class param_class;
    T_Config_condition_set condition_set;
    T_Hmi_item_id value_id;
    T_Hmi_item_id unit_id;
    u32_t update_cycle_in_ms;
    T_Hmi_item_id link_item_id;
} T_Box_addon_value_properties;

// An optional box and the condition under which it takes an add-on slot.
typedef struct T_box_addon_item {
    T_Hmi_item_id item_id;
    E_Config_condition display_condition;
} T_box_addon_item;

// A universal output as the home screen sees it.
typedef struct T_Home_output {
    T_Hmi_item_id box_id;
    T_Hmi_item_id buttons_id;
    T_Hmi_item_id whirlpool_buttons_id; // e_no_item unless the output can run a whirlpool
    T_Hmi_item_id name_id;              // e_no_item until the item data has the name text
} T_Home_output;

'''


def emit(m, out_dir):
    boxes, (home_body, home_names, home_help), addons, outputs, w = build(m)
    if m.errors:
        raise DataError('\n'.join(m.errors))
    h = [HEADER]
    c = ['// Generated by tools/hmi_gen/home_tables.py. Do not edit.', '#include "Hmi_Home_Menu_tables.h"', '']
    tables = [('c_Home_Menu', 'T_Home_Menu_properties', home_body, home_names, HOME_BASE)]
    tables += [(BLOCKS[k][3], BLOCKS[k][4], body, names, BLOCKS[k][1]) for k, (body, names) in boxes.items()]
    defs = []
    for name, rtype, body, names, base in tables:
        n = len(body)
        h.append(f'// Row = id - {base}.')
        h.append(f'extern const {rtype} {name}[{n}];')
        h.append(f'extern const c8_t* const {name}_name[{n}][17];')
        defs.append(f'const {rtype} {name}[{n}] = {{\n' + '\n'.join(body) + '\n};')
        defs.append(f'const c8_t* const {name}_name[{n}][17] = {{\n    ' + ',\n    '.join(names) + '\n};')
    h.append(f'extern const c8_t* const c_Home_Menu_help[{len(home_help)}][17];')
    defs.append(f'const c8_t* const c_Home_Menu_help[{len(home_help)}][17] = {{\n    ' + ',\n    '.join(home_help) + '\n};')
    h.append(f'constexpr u16_t c_Box_addon_list_rows = {len(addons)};')
    h.append(f'extern const T_box_addon_item c_Box_addon_list[{len(addons)}];')
    defs.append(f'const T_box_addon_item c_Box_addon_list[{len(addons)}] = {{\n' + '\n'.join(addons) + '\n};')
    h.append('extern const T_Home_output c_Home_outputs[10];')
    defs.append('const T_Home_output c_Home_outputs[10] = {\n' + '\n'.join(outputs) + '\n};')
    c.append('namespace {')
    c += [f'constexpr c8_t {ref}[] = {c_string(text)};' for text, ref in w.pool.items()]
    c.append('}  // namespace')
    c.append('')
    c += defs
    write_if_changed(os.path.join(out_dir, 'Hmi_Home_Menu_tables.h'), '\n'.join(h) + '\n')
    write_if_changed(os.path.join(out_dir, 'Hmi_Home_Menu_tables.cpp'), '\n'.join(c) + '\n')


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[2], exist_ok=True)
    try:
        emit(Model(argv[1]), argv[2])
    except DataError as e:
        print(f'home_tables.py: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
