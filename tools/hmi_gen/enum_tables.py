#!/usr/bin/env python3
"""Generates the enumeration tables and the label, unit and value-name texts.

Usage: enum_tables.py DATA_DIR OUT_DIR

Reads items.csv (kinds of the enumeration rows), enum_types.csv (the ordered
option list of every type: the bit positions of "enum.dat" follow it),
enum_items.csv (one row per enumeration parameter and variable),
enum_values.csv, labels.csv, units.csv and the stated facts enum_facts.csv.
Writes Hmi_Enum_tables.h/.cpp and Hmi_Local_tables.h/.cpp. Any broken rule or
fact fails the run with file and line: an option list naming a placeholder value, a
value a module sets (fact "takes") that the item's type does not offer, an access item
without the LAN and web choices, a stated unit on a placeholder row, and a value the code in
src/ compares an item with that the item's type does not offer (reader_check.py). Standard
library only.
"""
import csv
import os
import sys

from genlib import c_string as cstr, write_if_changed
import languages
import reader_check

LANGS = 17
VAL_MIN, VAL_MAX, VAL_NULL, VAL_X_NONE = 7000, 7547, 7546, 7251
TYPE_MIN, TYPE_MAX = 7500, 7653
LEVEL_0 = 7205
NEVER = 0x8000
REMOTE_ACCESS = (7268, 7269)  # LAN, LAN and web
SOURCES = ('given', 'authored', 'placeholder')
# Widths (bytes with the NUL) of the fields the lookups copy into.
WIDTH = {'label': 100, 'unit': 50, 'value': 100}


class DataError(Exception):
    pass


def read(path):
    with open(path, newline='', encoding='utf-8') as f:
        r = csv.DictReader(f)
        return [(f'{os.path.basename(path)}:{r.line_num}', row) for row in r]


def ints(text):
    return [int(x, 0) for x in text.split()]


def load(data_dir):
    err = []
    kinds, spare = {}, set()
    for _, r in read(os.path.join(data_dir, 'items.csv')):
        if r['block'] in ('4', '5', '6'):
            kinds[int(r['id'])] = int(r['kind'])
        if r['block'] in ('7', '21') and r['source'] == 'placeholder':
            spare.add(int(r['id']))
    types = {}
    for w, r in read(os.path.join(data_dir, 'enum_types.csv')):
        t = int(r['type'])
        types[t] = {'options': ints(r['options']), 'source': r['source'], 'where': w}
    rows = {}
    for w, r in read(os.path.join(data_dir, 'enum_items.csv')):
        i = int(r['id'])
        if i in rows:
            err.append(f'{w}: row {i} doubled')
        d = ints(r['defaults'])
        rows[i] = {'type': int(r['type']), 'min': int(r['min_sel']), 'max': int(r['max_sel']),
                   'condition': int(r['condition'] or '0', 0), 'level': int(r['level']),
                   'popup': int(r['popup']) if r['popup'] else -32768,
                   'access': int(r['access_enum']) if r['access_enum'] else -32768,
                   'defaults': d * 10 if len(d) == 1 else d, 'source': r['source'], 'where': w}
    texts = {}
    for key, name in (('label', 'labels.csv'), ('unit', 'units.csv'), ('value', 'enum_values.csv')):
        texts[key] = {int(r['id']): (w, r) for w, r in read(os.path.join(data_dir, name))}
    # Option names and icon files may also come from files of their own; one row per value.
    for w, r in read(os.path.join(data_dir, 'enum_value_names.csv')):
        if int(r['id']) in texts['value']:
            err.append(f'{w}: value {r["id"]} already named in {texts["value"][int(r["id"])][0]}')
        texts['value'][int(r['id'])] = (w, dict(r, icon=''))
    for w, r in read(os.path.join(data_dir, 'enum_icons.csv')):
        row = texts['value'].get(int(r['id']))
        if row is None or row[1].get('icon'):
            err.append(f'{w}: value {r["id"]} has no name or already an icon')
        elif len(r['icon'].encode()) > 49:
            err.append(f'{w}: icon file name longer than 49 bytes')
        else:
            row[1]['icon'] = r['icon']
    facts = read(os.path.join(data_dir, 'enum_facts.csv'))
    names = {}
    for _, r in read(os.path.join(data_dir, 'items.csv')):
        names.setdefault(r['name'], int(r['id']))
    for _, r in read(os.path.join(data_dir, 'aliases.csv')):
        if r['name'] in names:
            names.setdefault(r['alias'], names[r['name']])
    src = os.path.join(os.path.dirname(os.path.abspath(data_dir)), 'src')
    readers = []
    for item, value, where in reader_check.scan(src) if os.path.isdir(src) else []:
        if item in names and value in names:
            readers.append((where, names[item], item, names[value], value))
    if err:
        raise DataError('\n'.join(err))
    return kinds, types, rows, texts, facts, spare, readers


def check(kinds, types, rows, texts, facts, spare, readers=()):
    err = []
    for t in range(TYPE_MIN, TYPE_MAX + 1):
        if t not in types:
            err.append(f'enum_types.csv: type {t} missing')
    for t, ty in types.items():
        o, w = ty['options'], ty['where']
        if not 1 <= len(o) <= 32:
            err.append(f'{w}: type {t} has {len(o)} options (1-32)')
        if len(set(o)) != len(o):
            err.append(f'{w}: type {t} names an option twice')
        for v in o:
            if not VAL_MIN < v < VAL_NULL:
                err.append(f'{w}: type {t}: option {v} is not an enumeration value')
        if ty['source'] not in SOURCES:
            err.append(f'{w}: source "{ty["source"]}"')
        if ty['source'] != 'placeholder':
            for v in o:
                if v in spare:
                    err.append(f'{w}: type {t}: option {v} is a placeholder value, which nobody can name or pick')
    for i, k in kinds.items():
        if i not in rows:
            err.append(f'enum_items.csv: row {i} missing')
    for i, r in rows.items():
        w = r['where']
        if i not in kinds:
            err.append(f'{w}: {i} is not an enumeration item')
            continue
        ty = types.get(r['type'])
        if ty is None or not TYPE_MIN < r['type'] < TYPE_MAX:
            err.append(f'{w}: unknown type {r["type"]}')
            continue
        n = len(ty['options'])
        if kinds[i] in (35, 60) and (r['min'], r['max']) != (1, 1):
            err.append(f'{w}: single choice {i} must select exactly one option')
        if not 0 <= r['min'] <= r['max'] <= n:
            err.append(f'{w}: {i}: selections {r["min"]}..{r["max"]} do not fit {n} options')
        if len(r['defaults']) != 10:
            err.append(f'{w}: {i}: one or ten defaults')
        for d in r['defaults']:
            if d in (VAL_NULL, VAL_X_NONE):
                if r['min'] > 0:
                    err.append(f'{w}: {i}: default "nothing" but at least {r["min"]} selections')
            elif d not in ty['options']:
                err.append(f'{w}: {i}: default {d} is not an option of type {r["type"]}')
        if not 0 <= r['level'] <= 5:
            err.append(f'{w}: {i}: level {r["level"]} (0-5)')
        if r['source'] not in SOURCES:
            err.append(f'{w}: source "{r["source"]}"')
        if r['source'] == 'placeholder' and r['condition'] != NEVER:
            err.append(f'{w}: placeholder {i} must have the never-true condition')
        # An item that grants remote access names the local, LAN and LAN-and-web choices.
        a = rows.get(r['access'])
        if r['access'] != -32768 and not (a and all(v in types[a['type']]['options'] for v in REMOTE_ACCESS)):
            err.append(f'{w}: {i}: access item {r["access"]} does not offer {REMOTE_ACCESS}')
    for key, rng in (('label', range(13500, 13650)), ('unit', range(14000, 14040))):
        for i in rng:
            if i not in texts[key]:
                err.append(f'{key} {i} missing')
    for i, (w, r) in texts['unit'].items():
        if r['en'] and i in spare:
            err.append(f'{w}: unit {i} "{r["en"]}" is stated, but its item is a placeholder')
    for key, tab in texts.items():
        for i, (w, r) in tab.items():
            for lang in ('en', 'de'):
                if len(r[lang].encode()) > WIDTH[key] - 1:
                    err.append(f'{w}: {lang} text longer than {WIDTH[key] - 1} bytes')
    # A reader in src/ that tests a value the item cannot take never sees it.
    # A fact "reader_pending" names a comparison whose option list is mended elsewhere.
    pending = {(int(f['item']), int(f['value'])) for _, f in facts if f['field'] == 'reader_pending'}
    for where, i, item, v, value in readers:
        if i in rows and v not in types.get(rows[i]['type'], {}).get('options', []) and (i, v) not in pending:
            err.append(f'{where}: {item} ({i}) is compared with {value} ({v}), '
                       f'which its type {rows[i]["type"]} does not offer')
    for w, f in facts:
        item, field, value = f['item'], f['field'], f['value']
        if item == 'types' and field == 'largest':
            got = max(len(t['options']) for t in types.values())
            if got != int(value):
                err.append(f'{w}: largest type has {got} options, stated {value}')
            continue
        i = int(item)
        if field in ('options', 'has'):
            got = types.get(i, {}).get('options', [])
            ok = got == ints(value) if field == 'options' else all(v in got for v in ints(value))
        elif field == 'takes':
            # A value a module sets on the item: its type must offer it.
            got = types.get(rows[i]['type'], {}).get('options', []) if i in rows else []
            ok = all(v in got for v in ints(value))
        elif field == 'reader_pending':
            continue
        elif field == 'en':
            tab = texts['label'] if 13500 <= i < 13650 else texts['unit'] if 14000 <= i < 14040 else texts['value']
            ok = i in tab and tab[i][1]['en'] == value
        elif field == 'defaults':
            d = ints(value)
            ok = i in rows and rows[i]['defaults'] == (d * 10 if len(d) == 1 else d)
        elif field in ('type', 'level', 'condition', 'min_sel'):
            key = {'min_sel': 'min'}.get(field, field)
            ok = i in rows and rows[i][key] == int(value, 0)
        else:
            err.append(f'{w}: unknown field {field}')
            continue
        if not ok:
            err.append(f'{w}: {item} {field} is not {value}')
    if err:
        raise DataError('\n'.join(err))


NOTE = '// Generated by tools/hmi_gen/enum_tables.py from data/*.csv. Do not edit.\n'


def text_row(r):
    en, de = r['en'], r['de'] or r['en']
    # Languages without their own text carry the English one.
    return '{' + ', '.join(cstr(x) for x in [en, de] + [en] * (LANGS - 2)) + '}'


def gen(kinds, types, rows, texts, offered):
    par = [i for i in sorted(rows) if i < 6000 or i > 7000]
    var = [i for i in sorted(rows) if 6000 <= i <= 6121]
    h = [NOTE, '#pragma once\n\n#include "Hmi_if.h"\n\n',
         'struct T_Enum_Type {\n    s16_t value_id[32];\n};\n\n',
         'struct T_Enum {\n    E_Hmi_item_type item_type;\n    E_Hmi_param_class class_;\n'
         '    u16_t condition_set[5];\n    s16_t enum_type;\n    s16_t min_selections;\n    s16_t max_selections;\n'
         '    s16_t user_level[3];\n    T_Hmi_item_id popup;\n    T_Hmi_item_id access_enum_item;\n'
         '    s16_t default_value[10];\n};\n\n',
         f'constexpr u16_t c_Enum_type_rows = {TYPE_MAX - TYPE_MIN + 1};\n',
         f'constexpr u16_t c_Enum_rows = {len(par)};\n',
         f'constexpr u16_t c_Enum_var_rows = {len(var)};\n',
         'extern const T_Enum_Type c_Enum_type[c_Enum_type_rows];\n',
         'extern const T_Enum c_Enum[c_Enum_rows];\n',
         'extern const T_Enum c_Enum_var[c_Enum_var_rows];\n',
         '// Option names per value (row = id - 7000) and language; icon file per value.\n',
         f'extern const c8_t* const c_Enum_value_name[{VAL_MAX - VAL_MIN + 1}][{LANGS}];\n',
         f'extern const c8_t* const c_Enum_icon_file[{VAL_MAX - VAL_MIN + 1}];\n']
    c = [NOTE, '#include "Hmi_Enum_tables.h"\n\nconst T_Enum_Type c_Enum_type[c_Enum_type_rows] = {\n']
    for t in range(TYPE_MIN, TYPE_MAX + 1):
        o = types[t]['options'] + [VAL_NULL] * (32 - len(types[t]['options']))
        c.append('    {{' + ', '.join(map(str, o)) + '}},\n')
    c.append('};\n')
    for table, ids, cls in (('c_Enum', par, 1), ('c_Enum_var', var, 3)):
        c.append(f'\nconst T_Enum {table}[{table}_rows] = {{\n')
        for i in ids:
            r = rows[i]
            lv = LEVEL_0 + r['level']
            c.append(f'    {{static_cast<E_Hmi_item_type>({kinds[i]}), static_cast<E_Hmi_param_class>({cls}), '
                     f'{{{r["condition"]:#x}, 0, 0, 0, 0}}, {r["type"]}, {r["min"]}, {r["max"]}, '
                     f'{{{lv}, {lv}, {lv}}}, {r["popup"]}, {r["access"]}, '
                     f'{{{", ".join(map(str, r["defaults"]))}}}}},  // {i}\n')
        c.append('};\n')
    c.append(f'\nconst c8_t* const c_Enum_value_name[{VAL_MAX - VAL_MIN + 1}][{LANGS}] = {{\n')
    empty = {'en': '', 'de': ''}
    for v in range(VAL_MIN, VAL_MAX + 1):
        c.append('    ' + text_row(texts['value'].get(v, (None, empty))[1]) + ',\n')
    c.append(f'}};\n\nconst c8_t* const c_Enum_icon_file[{VAL_MAX - VAL_MIN + 1}] = {{\n')
    for v in range(VAL_MIN, VAL_MAX + 1):
        c.append('    ' + cstr(texts['value'].get(v, (None, {'icon': ''}))[1]['icon']) + ',\n')
    c.append('};\n')

    lh = [NOTE, '#pragma once\n\n#include "Basetypes_if.h"\n\n',
          f'constexpr u16_t c_Hmi_languages = {LANGS};\n',
          '// The languages a user may choose (bit i: option i of the language type): those whose\n'
          '// every shown text has its own; the others would mix in English.\n',
          f'constexpr u32_t c_Hmi_languages_offered = {offered:#x};\n',
          f'// Row = id - 13500 and id - 14000; a language without its own text carries the English one.\n',
          f'extern const c8_t* const c_Label[150][{LANGS}];\n',
          f'extern const c8_t* const c_Unit_name[40][{LANGS}];\n']
    lc = [NOTE, '#include "Hmi_Local_tables.h"\n\n']
    for table, key, n in (('c_Label', 'label', 150), ('c_Unit_name', 'unit', 40)):
        lc.append(f'const c8_t* const {table}[{n}][{LANGS}] = {{\n')
        for i in sorted(texts[key]):
            lc.append('    ' + text_row(texts[key][i][1]) + ',\n')
        lc.append('};\n\n')
    return ''.join(h), ''.join(c), ''.join(lh), ''.join(lc)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        data = load(argv[1])
        check(*data)
        offered = languages.load(argv[1], data[1][languages.LANGUAGE_TYPE]['options'])
    except (DataError, languages.LanguageError, KeyError, ValueError) as e:
        print(f'enum_tables: data error\n{e}', file=sys.stderr)
        return 1
    os.makedirs(argv[2], exist_ok=True)
    for name, text in zip(('Hmi_Enum_tables.h', 'Hmi_Enum_tables.cpp', 'Hmi_Local_tables.h', 'Hmi_Local_tables.cpp'),
                          gen(data[0], data[1], data[2], data[3], offered)):
        write_if_changed(os.path.join(argv[2], name), text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
