#!/usr/bin/env python3
"""Generates the pop-up, menu-sequence and function-button tables.

Usage: popup_tables.py DATA_DIR OUT_DIR

Inputs:
  popups.csv          one row per pop-up 12500..12653: type (standard, entry, no_access),
                      buttons (function names in button order), icon file, the action its
                      button runs and the menu whose level that action needs (raised_by),
                      source of type and buttons, source of the texts, headline and HTML text.
  sequences.csv       one row per sequence 12000..12025: conditions, levels 0-5 and access 0/1
                      per channel (local, LAN, web), level and access enumerations, the menus
                      in order, names and help text.
  menu_functions.csv  one row per function button 15000..15093: conditions and caption.
  menu_kind_facts.csv what the product description states about these tables: per-row type,
                      buttons, icon, action, kind and conditions, and the counts over all rows.

Also read: items.csv (names, kinds, placeholders), menus.csv (the pop-up each menu shows),
menu_entries.csv (the menus each sequence leads to), clbr_map.csv (bromine twins) and the
configuration conditions.

Writes Hmi_Popup_Menu_tables.h / .cpp. Every broken check fails the run naming the row.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import config_tables  # noqa: E402
from genlib import c_string, write_if_changed  # noqa: E402
from menu_tables import read_csv  # noqa: E402

LANGUAGES = 17
NAME_WIDTH, TEXT_WIDTH, ICON_WIDTH = 100, 1500, 50
NO_ITEM = -32768
NEGATE = 0x8000
USER_LEVEL_0 = 7205
MAX_CONDITIONS = 5
POPUP = (12500, 12653)
SEQUENCE = (12000, 12025)
FUNCTION = (15000, 15093)
MAX_BUTTONS, MAX_SEQUENCE_MENUS = 5, 30
TYPES = ('standard', 'entry', 'no_access')
# The actions a pop-up button can run, and the button that runs each.
ACTIONS = {'syscfg_copy': 'e_f_ok', 'syscfg_delete': 'e_f_ok', 'pump_reset_safety': 'e_f_ok',
           'switchout_reset_safety': 'e_f_ok', 'webportal_delete': 'e_f_ok', 'network_wizard': 'e_f_start'}
FUNCTION_KINDS = {23, 54, 58}
# Pop-ups whose text carries the markers the live additions replace: (minimum count of "#").
LIVE_MARKERS = {'e_popup_x_attempts_remaining': 1, 'e_popup_ip_set': 2}


class DataError(Exception):
    pass


class Data:
    def __init__(self, data_dir):
        self.dir = data_dir
        self.errors = []
        self.items, self.by_name = {}, {}
        for _, r in read_csv(os.path.join(data_dir, 'items.csv')):
            row = {'id': int(r['id']), 'name': r['name'], 'kind': int(r['kind']), 'source': r['source'].strip()}
            self.items.setdefault(row['id'], row)
            self.by_name[r['name']] = row
        _, self.cond_value, *_ = config_tables.build(data_dir)
        self.menus = {}
        for _, r in read_csv(os.path.join(data_dir, 'menus.csv')):
            self.menus[r['name']] = {'popup': r['popup'].strip(), 'functions': r['functions'].split()}

    def err(self, where, text):
        self.errors.append(f'{where}: {text}')

    def path(self, name):
        return os.path.join(self.dir, name)

    def item(self, where, name, kinds=None, what='item'):
        row = self.by_name.get(name)
        if row is None:
            self.err(where, f'{what} "{name}" is not an identifier')
            return None
        if row['source'] == 'placeholder':
            self.err(where, f'{what} "{name}" is a placeholder')
        elif kinds is not None and row['kind'] not in kinds:
            self.err(where, f'{what} "{name}" has kind {row["kind"]}, expected one of {sorted(kinds)}')
        return row

    def conditions(self, where, text):
        out = []
        for word in text.split():
            name = word.lstrip('!')
            if name not in self.cond_value or name == 'e_c_max':
                self.err(where, f'"{name}" is not a condition')
                continue
            out.append(self.cond_value[name] | (NEGATE if word.startswith('!') else 0))
        if len(out) > MAX_CONDITIONS:
            self.err(where, f'{len(out)} conditions, at most {MAX_CONDITIONS}')
        return out

    def texts(self, where, row, fields, widths):
        for field, width in zip(fields, widths):
            text = row.get(field, '')
            if len(text.encode('utf-8')) >= width:
                self.err(where, f'{field} longer than {width - 1} bytes')


def block_rows(d, file, block):
    """The rows of a block file in id order, each id once, named as in items.csv."""
    rows, seen = [], set()
    lo, hi = block
    expect = lo
    for line, r in read_csv(d.path(file)):
        where = f'{file}:{line}'
        try:
            ident = int(r['id'])
        except ValueError:
            d.err(where, f'id "{r["id"]}" is not a number')
            continue
        if ident in seen:
            d.err(where, f'{ident} given twice')
            continue
        if ident != expect:
            d.err(where, f'{ident} out of order, expected {expect}')
        seen.add(ident)
        expect = ident + 1
        item = d.items.get(ident)
        if not lo <= ident <= hi or item is None:
            d.err(where, f'{ident} is not an identifier of {lo}..{hi}')
            continue
        if item['name'] != r['name']:
            d.err(where, f'{ident} is {item["name"]}, not {r["name"]}')
        r = dict(r, id=ident, where=where, placeholder=item['source'] == 'placeholder', kind=item['kind'])
        if not r['placeholder'] and not (r.get('name_en') or r.get('headline_en') or '').strip():
            d.err(where, f'{r["name"]} has no English name')
        rows.append(r)
    missing = [i for i in range(lo, hi + 1) if i not in seen]
    if missing:
        d.err(file, f'no row for {missing[:12]}')
    return rows


def load_popups(d):
    rows = block_rows(d, 'popups.csv', POPUP)
    for r in rows:
        where = r['where']
        if r['type'] not in TYPES:
            d.err(where, f'type "{r["type"]}" is none of {TYPES}')
        r['button_ids'] = []
        for name in r['buttons'].split():
            f = d.item(where, name, kinds=FUNCTION_KINDS, what='button')
            if f:
                r['button_ids'].append(f['id'])
        if len(r['button_ids']) > MAX_BUTTONS:
            d.err(where, f'{len(r["button_ids"])} buttons, at most {MAX_BUTTONS}')
        if len(r['icon'].encode('utf-8')) >= ICON_WIDTH:
            d.err(where, f'icon longer than {ICON_WIDTH - 1} bytes')
        d.texts(where, r, ('headline_en', 'headline_de', 'text_en'), (NAME_WIDTH, NAME_WIDTH, TEXT_WIDTH))
        if not r['placeholder'] and not r['text_en'].strip():
            d.err(where, f'{r["name"]} has no English text')
        for col in ('source', 'text_source'):
            if r[col] not in ('given', 'authored'):
                d.err(where, f'{col} "{r[col]}" is neither given nor authored')
        if r['placeholder'] and (r['buttons'] or r['type'] != 'standard' or r['action']):
            d.err(where, f'placeholder {r["id"]} is a standard pop-up without buttons or action')
        r['raised_by_id'] = None
        action = r['action'].strip()
        if action:
            if action not in ACTIONS:
                d.err(where, f'action "{action}" is none of {sorted(ACTIONS)}')
            elif ACTIONS[action] not in r['buttons'].split():
                d.err(where, f'action {action} runs on {ACTIONS[action]}, which is not a button')
            menu = d.item(where, r['raised_by'].strip(), kinds={1}, what='raised_by')
            r['raised_by_id'] = menu['id'] if menu else None
        elif r['raised_by'].strip():
            d.err(where, 'raised_by without an action')
        need = LIVE_MARKERS.get(r['name'])
        if need and r['text_en'].count('#') < need:
            d.err(where, f'{r["name"]} needs {need} "#" in its text for the live addition')
    return rows


def load_sequences(d):
    rows = block_rows(d, 'sequences.csv', SEQUENCE)
    for r in rows:
        where = r['where']
        r['conds'] = d.conditions(where, r['conditions'])
        r['levels'], r['access_flags'] = [], []
        for ch in ('local', 'lan', 'web'):
            for col, hi, out in (('level', 5, r['levels']), ('access', 1, r['access_flags'])):
                text = r[f'{col}_{ch}']
                if not text.isdigit() or int(text) > hi:
                    d.err(where, f'{col}_{ch} "{text}" outside 0..{hi}')
                    text = '0'
                out.append(int(text))
        for col in ('level_item', 'access_item'):
            name = r[col].strip()
            row = d.item(where, name, kinds={35}, what=col) if name else None
            r[col + '_id'] = row['id'] if row else None
        r['menu_ids'] = []
        for name in r['menus'].split():
            menu = d.item(where, name, kinds={1}, what='menu')
            if menu:
                if menu['id'] in r['menu_ids']:
                    d.err(where, f'{name} twice in the sequence')
                r['menu_ids'].append(menu['id'])
        if len(r['menu_ids']) > MAX_SEQUENCE_MENUS:
            d.err(where, f'{len(r["menu_ids"])} menus, at most {MAX_SEQUENCE_MENUS}')
        d.texts(where, r, ('name_en', 'name_de', 'help_en'), (NAME_WIDTH, NAME_WIDTH, TEXT_WIDTH))
    # The menu tree names the menus each sequence leads to: both lists must agree.
    led = {}
    for line, e in read_csv(d.path('menu_entries.csv')):
        if e['via'].startswith('e_sequence_'):
            led.setdefault(e['via'], set()).add(e['menu'])
    for r in rows:
        if r['placeholder'] or r['name'] in ('e_sequence_invalid',):
            continue
        listed = set(r['menus'].split())
        entries = led.get(r['name'], set())
        if listed != entries:
            d.err(r['where'], f'{r["name"]} leads to {sorted(listed - entries)} not in menu_entries.csv, '
                  f'which has {sorted(entries - listed)} more')
    return rows


def load_functions(d):
    rows = block_rows(d, 'menu_functions.csv', FUNCTION)
    for r in rows:
        r['conds'] = d.conditions(r['where'], r['conditions'])
        d.texts(r['where'], r, ('name_en', 'name_de'), (NAME_WIDTH, NAME_WIDTH))
        if r['kind'] not in FUNCTION_KINDS:
            d.err(r['where'], f'{r["name"]} has kind {r["kind"]}, expected one of {sorted(FUNCTION_KINDS)}')
        if r['placeholder'] and r['conds'] != [d.cond_value['e_c_none'] | NEGATE]:
            d.err(r['where'], f'placeholder {r["id"]} keeps the never-true condition "!e_c_none"')
    return rows


def button_set(r):
    return '+'.join(r['buttons'].split()) or 'none'


def counts(text):
    return dict((k, int(v)) for k, v in (w.split(':') for w in text.split()))


def check_facts(d, popups, sequences, functions):
    by_name = {r['name']: r for r in popups + sequences + functions}
    for line, f in read_csv(d.path('menu_kind_facts.csv')):
        where = f'menu_kind_facts.csv:{line}'
        subject, field, value = f['subject'], f['field'], f['value']
        if subject == 'popups':
            got = {}
            for r in popups:
                key = r['type'] if field == 'count_types' else button_set(r)
                got[key] = got.get(key, 0) + 1
            if field == 'with_icon':
                got = ' '.join(r['name'] for r in popups if r['icon'])
                if got != value:
                    d.err(where, f'pop-ups with an icon are "{got}", stated "{value}"')
            elif field in ('count_types', 'count_buttons'):
                if got != counts(value):
                    d.err(where, f'{field} are {got}, stated {counts(value)}')
            else:
                d.err(where, f'unknown field "{field}"')
            continue
        r = by_name.get(subject)
        if r is None:
            d.err(where, f'"{subject}" is not a row of these tables')
            continue
        got = {'type': lambda: r['type'], 'buttons': lambda: r['buttons'], 'icon': lambda: r['icon'],
               'action': lambda: r['action'], 'conditions': lambda: r['conditions'],
               'kind': lambda: str(r['kind'])}.get(field)
        if got is None:
            d.err(where, f'unknown field "{field}"')
        elif got() != value:
            d.err(where, f'{subject} {field} is "{got()}", stated "{value}"')
    # Every row whose source is given is backed by a fact of its type and buttons.
    stated = {(f['subject'], f['field']) for _, f in read_csv(d.path('menu_kind_facts.csv'))}
    for r in popups:
        if r['source'] == 'given' and not {(r['name'], 'type'), (r['name'], 'buttons')} <= stated:
            d.err(r['where'], f'{r["name"]} says given, but its type and buttons are not both stated')


def check_use(d, popups):
    """The pop-ups that menus show in front of themselves continue to the menu: entry pop-ups.
    A bromine twin behaves as its chlorine pop-up does."""
    by_name = {r['name']: r for r in popups}
    by_id = {r['id']: r for r in popups}
    for menu, m in sorted(d.menus.items()):
        p = by_name.get(m['popup'])
        if m['popup'] and p and p['type'] != 'entry':
            d.err(p['where'], f'{p["name"]} stands in front of {menu}, but its type is {p["type"]}, not entry')
    for line, r in read_csv(d.path('clbr_map.csv')):
        c, b = int(r['chlorine']), int(r['bromine'])
        if c in by_id:
            twin = by_id.get(b)
            if twin is None or twin['placeholder']:
                d.err(by_id[c]['where'], f'bromine twin {b} of {by_id[c]["name"]} is no pop-up')
            elif (twin['type'], twin['buttons']) != (by_id[c]['type'], by_id[c]['buttons']):
                d.err(twin['where'], f'{twin["name"]} has another type or other buttons than its chlorine twin')


def build(data_dir):
    d = Data(data_dir)
    popups, sequences, functions = load_popups(d), load_sequences(d), load_functions(d)
    check_facts(d, popups, sequences, functions)
    check_use(d, popups)
    if d.errors:
        raise DataError('\n'.join(d.errors))
    return d, popups, sequences, functions


NOTE = ('// Generated by tools/hmi_gen/popup_tables.py from data/popups.csv, data/sequences.csv and\n'
        '// data/menu_functions.csv. Do not edit.\n')


def gen_h(popups):
    actions = ''.join(f'    e_popup_action_{a} = {i + 1},\n' for i, a in enumerate(sorted(ACTIONS)))
    return ''.join([
        NOTE, '#pragma once\n\n#include "Config_if.h"\n#include "Hmi_if.h"\n\n',
        f'constexpr u16_t c_Popup_Menu_rows = {POPUP[1] - POPUP[0] + 1};\n',
        f'constexpr u16_t c_Popup_Menu_functions = {MAX_BUTTONS};\n',
        f'constexpr u16_t c_Sequence_rows = {SEQUENCE[1] - SEQUENCE[0] + 1};\n',
        f'constexpr u16_t c_Sequence_menus = {MAX_SEQUENCE_MENUS};\n',
        f'constexpr u16_t c_Menu_Function_rows = {FUNCTION[1] - FUNCTION[0] + 1};\n\n',
        'enum E_Popup_type : s32_t {\n    e_popup_type_standard = 0, // information or question\n'
        '    e_popup_type_entry = 1,    // safety notice in front of a menu: OK continues to it\n'
        '    e_popup_type_no_access = 2,\n};\n\n',
        '// What the confirming button of a pop-up runs.\n',
        'enum E_Popup_action : s32_t {\n    e_popup_action_none = 0,\n', actions, '};\n\n',
        'typedef struct T_Popup_Menu_properties {\n    E_Hmi_item_type item_type;\n    E_Hmi_param_class param_class;\n',
        '    T_Config_condition_set condition_set;\n    const c8_t* icon_file;\n    E_Popup_type popup_type;\n',
        f'    u16_t no_of_functions;\n    T_Hmi_item_id function[{MAX_BUTTONS}];\n}} T_Popup_Menu_properties;\n\n',
        '// The action of a confirming pop-up, the button that runs it and the menu whose level it needs.\n',
        'typedef struct T_Popup_Menu_action {\n    E_Popup_action action;\n    T_Hmi_item_id trigger;\n',
        '    T_Hmi_item_id raised_by;\n} T_Popup_Menu_action;\n\n',
        'typedef struct T_Sequence_properties {\n    E_Hmi_item_type type;\n    T_Config_condition_set condition_set;\n',
        '    E_Hmi_Enum_value_id user_level[3];\n    boolean_t access[3];\n    T_Hmi_item_id popup;\n',
        '    T_Hmi_item_id user_level_enum_item;\n    T_Hmi_item_id access_enum_item;\n',
        f'    T_Hmi_item_id item[{MAX_SEQUENCE_MENUS}];\n}} T_Sequence_properties;\n\n',
        'typedef struct T_Menu_Function_properties {\n    E_Hmi_item_type item_type;\n    E_Hmi_param_class param_class;\n',
        '    T_Config_condition_set condition_set;\n} T_Menu_Function_properties;\n\n',
        '// Row = id - 12500, id - 12000, id - 15000. Texts: pointers into one string pool per language.\n',
        'extern const T_Popup_Menu_properties c_Popup_Menu[c_Popup_Menu_rows];\n',
        'extern const T_Popup_Menu_action c_Popup_Menu_action[c_Popup_Menu_rows];\n',
        f'extern const c8_t* const c_Popup_headline[c_Popup_Menu_rows][{LANGUAGES}];\n',
        f'extern const c8_t* const c_Popup_text[c_Popup_Menu_rows][{LANGUAGES}];\n',
        'extern const T_Sequence_properties c_Sequence[c_Sequence_rows];\n',
        f'extern const c8_t* const c_Sequence_name[c_Sequence_rows][{LANGUAGES}];\n',
        f'extern const c8_t* const c_Sequence_help[c_Sequence_rows][{LANGUAGES}];\n',
        'extern const T_Menu_Function_properties c_Menu_Function[c_Menu_Function_rows];\n',
        f'extern const c8_t* const c_Menu_Function_name[c_Menu_Function_rows][{LANGUAGES}];\n',
    ])


class Pool:
    def __init__(self):
        self.texts, self.offsets, self.size = [], {}, 0

    def ref(self, text):
        if text not in self.offsets:
            self.offsets[text] = self.size
            self.size += len(text.encode('utf-8')) + 1
            self.texts.append(text)
        return f'p + {self.offsets[text]}'

    def row(self, en, de=''):
        cells = [self.ref(en), self.ref(de or en)] + [self.ref(en)] * (LANGUAGES - 2)
        return '{' + ', '.join(cells) + '}'


def arr(xs, n, fill):
    xs = [str(x) for x in xs] + [str(fill)] * (n - len(xs))
    return '{' + ', '.join(xs) + '}'


def opt(v):
    return str(NO_ITEM if v is None else v)


def gen_cpp(d, popups, sequences, functions):
    pool = Pool()
    out = []
    out.append('const T_Popup_Menu_properties c_Popup_Menu[c_Popup_Menu_rows] = {\n')
    for r in popups:
        icon = c_string(r['icon'])
        out.append(f'    {{e_item_type_popup_menu, e_param_class_no_parameter, {{0, 0, 0, 0, 0}}, {icon}, '
                   f'e_popup_type_{r["type"]}, {len(r["button_ids"])}, {arr(r["button_ids"], MAX_BUTTONS, NO_ITEM)}}},'
                   f'  // {r["id"]} {r["name"]}\n')
    out.append('};\n\nconst T_Popup_Menu_action c_Popup_Menu_action[c_Popup_Menu_rows] = {\n')
    for r in popups:
        a = r['action'].strip()
        trigger = d.by_name[ACTIONS[a]]['id'] if a in ACTIONS else NO_ITEM
        name = f'e_popup_action_{a}' if a in ACTIONS else 'e_popup_action_none'
        out.append(f'    {{{name}, {trigger}, {opt(r["raised_by_id"])}}},\n')
    out.append('};\n\n')
    for table, field, de in (('c_Popup_headline', 'headline_en', 'headline_de'), ('c_Popup_text', 'text_en', None)):
        out.append(f'const c8_t* const {table}[c_Popup_Menu_rows][{LANGUAGES}] = {{\n')
        out.extend(f'    {pool.row(r[field], r.get(de, "") if de else "")},\n' for r in popups)
        out.append('};\n\n')
    out.append('const T_Sequence_properties c_Sequence[c_Sequence_rows] = {\n')
    for r in sequences:
        levels = ', '.join(f'static_cast<E_Hmi_Enum_value_id>({USER_LEVEL_0 + v})' for v in r['levels'])
        access = ', '.join('TRUE' if a else 'FALSE' for a in r['access_flags'])
        out.append(f'    {{e_item_type_menu_sequence, {arr(r["conds"], MAX_CONDITIONS, 0)}, {{{levels}}}, {{{access}}}, '
                   f'{NO_ITEM}, {opt(r["level_item_id"])}, {opt(r["access_item_id"])}, '
                   f'{arr(r["menu_ids"], MAX_SEQUENCE_MENUS, NO_ITEM)}}},  // {r["id"]} {r["name"]}\n')
    out.append('};\n\n')
    for table, field, de in (('c_Sequence_name', 'name_en', 'name_de'), ('c_Sequence_help', 'help_en', None)):
        out.append(f'const c8_t* const {table}[c_Sequence_rows][{LANGUAGES}] = {{\n')
        out.extend(f'    {pool.row(r[field], r.get(de, "") if de else "")},\n' for r in sequences)
        out.append('};\n\n')
    out.append('const T_Menu_Function_properties c_Menu_Function[c_Menu_Function_rows] = {\n')
    for r in functions:
        out.append(f'    {{static_cast<E_Hmi_item_type>({r["kind"]}), e_param_class_invalid, '
                   f'{arr(r["conds"], MAX_CONDITIONS, 0)}}},  // {r["id"]} {r["name"]}\n')
    out.append('};\n\n')
    out.append(f'const c8_t* const c_Menu_Function_name[c_Menu_Function_rows][{LANGUAGES}] = {{\n')
    out.extend(f'    {pool.row(r["name_en"], r["name_de"])},\n' for r in functions)
    out.append('};\n')
    head = [NOTE, '#include "Hmi_Popup_Menu_tables.h"\n\nnamespace {\nconstexpr c8_t p[] =\n']
    head.extend(f'    {c_string(t)} "\\0"\n' for t in pool.texts)
    head.append('    ;\n}  // namespace\n\n')
    return ''.join(head + out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    data_dir, out_dir = argv[1:]
    try:
        d, popups, sequences, functions = build(data_dir)
    except (DataError, config_tables.DataError, KeyError, ValueError) as e:
        print(f'popup_tables: data error\n{e}', file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, 'Hmi_Popup_Menu_tables.h'), gen_h(popups))
    write_if_changed(os.path.join(out_dir, 'Hmi_Popup_Menu_tables.cpp'), gen_cpp(d, popups, sequences, functions))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
