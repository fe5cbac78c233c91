#!/usr/bin/env python3
"""Generates the numeric item tables from data/num.csv, data/num_var.csv and data/num_facts.csv.

Usage: num_tables.py DATA_DIR OUT_DIR [--stats]

Writes Hmi_Num_tables.h and Hmi_Num_tables.cpp: the row tables c_Num (3000-3789) and
c_Num_var (4000-4136) and their name and help texts per language. The run fails, naming file
and line, when a row breaks its own limits (every default within min..max, a step that divides
the range), when a placeholder is not inert, or when a stated fact in num_facts.csv (a row's
field, or "rows,<field>,<count>": how many rows set a flag) does not hold, or when a shown
row's English name does not describe the item its identifier names in items.csv. Standard library only.
"""
import csv
import os
import re
import sys

from genlib import c_string, write_if_changed

LANGUAGES = 17
LANGUAGE_COLUMNS = {0: 'name_en', 1: 'name_de'}  # other languages carry the English text
HELP_COLUMNS = {0: 'help_en'}
SOURCES = ('given', 'authored', 'placeholder')
CONDITION_NEVER = 0x8000
USER_LEVEL_0 = 7205
TABLES = (
    # file, first id, last id, table, class
    ('num.csv', 3000, 3789, 'c_Num', 'e_param_class_parameter'),
    ('num_var.csv', 4000, 4136, 'c_Num_var', 'e_param_class_variable'),
)
FIELDS = ('unit', 'decimals', 'min', 'max', 'step', 'level_local', 'level_lan', 'level_web', 'simulate') + tuple(
    f'def{i}' for i in range(10))


class DataError(Exception):
    pass


def read_rows(path, first, last, errors):
    rows = []
    with open(path, newline='', encoding='utf-8') as f:
        reader = csv.DictReader(f)
        for r in reader:
            where = f'{os.path.basename(path)}:{reader.line_num}'
            row = {'where': where, 'source': r.get('source', ''), 'texts': {}, 'help': {}}
            try:
                row['id'] = int(r['id'])
                for k in FIELDS:
                    row[k] = int(r[k], 0)
                row['popup'] = int(r['popup']) if r['popup'] else None
                row['condition'] = [int(x, 0) for x in r['condition'].split()]
            except (KeyError, TypeError, ValueError) as e:
                errors.append(f'{where}: malformed row ({e})')
                continue
            for lang, col in LANGUAGE_COLUMNS.items():
                if r.get(col):
                    row['texts'][lang] = r[col]
            for lang, col in HELP_COLUMNS.items():
                if r.get(col):
                    row['help'][lang] = r[col]
            rows.append(row)
    ids = [r['id'] for r in rows]
    if ids != list(range(first, last + 1)):
        errors.append(f'{path}: rows must hold the identifiers {first}..{last} once each, in order')
    return rows


def check_row(r, errors):
    w = r['where']
    defaults = [r[f'def{i}'] for i in range(10)]
    if r['source'] not in SOURCES:
        errors.append(f'{w}: source "{r["source"]}" is not one of {", ".join(SOURCES)}')
    if r['decimals'] not in (0, 1, 2):
        errors.append(f'{w}: decimals {r["decimals"]} not 0, 1 or 2')
    for k in ('min', 'max') + tuple(f'def{i}' for i in range(10)):
        if not -32768 <= r[k] <= 32767:
            errors.append(f'{w}: {k} {r[k]} does not fit 16 bits')
    if r['min'] > r['max']:
        errors.append(f'{w}: min {r["min"]} > max {r["max"]}')
    if r['step'] <= 0 or (r['max'] - r['min']) % r['step']:
        errors.append(f'{w}: step {r["step"]} does not divide the range {r["min"]}..{r["max"]}')
    for i, d in enumerate(defaults):
        if not r['min'] <= d <= r['max']:
            errors.append(f'{w}: default {i} = {d} outside {r["min"]}..{r["max"]}')
    levels = {r['level_local'], r['level_lan'], r['level_web']}
    if not levels <= set(range(6)):
        errors.append(f'{w}: user levels must be 0..5')
    if r['popup'] is not None and not 12500 <= r['popup'] <= 12653:
        errors.append(f'{w}: pop-up {r["popup"]} is not a pop-up identifier')
    if not 14000 <= r['unit'] <= 14039:
        errors.append(f'{w}: unit {r["unit"]} is not a unit identifier')
    if r['simulate'] not in (0, 1):
        errors.append(f'{w}: simulate must be 0 or 1')
    if not 1 <= len(r['condition']) <= 5 or any(not 0 <= c <= 0xFFFF for c in r['condition']):
        errors.append(f'{w}: condition set must be one to five 16-bit values')
    if r['source'] == 'placeholder':
        if r['min'] or r['max'] or any(defaults) or r['condition'] != [CONDITION_NEVER] or r['simulate']:
            errors.append(f'{w}: a placeholder keeps min = max = defaults = 0 and the never-true condition')
    elif CONDITION_NEVER in r['condition']:
        errors.append(f'{w}: only placeholders carry the never-true condition')
    for texts, limit in ((r['texts'], 99), (r['help'], 1499)):
        for text in texts.values():
            if len(text.encode('utf-8')) > limit:
                errors.append(f'{w}: text longer than {limit} bytes: {text[:40]}...')
    if any(t.count('#') > 1 for t in r['texts'].values()):
        errors.append(f'{w}: a name holds at most one "#"')


# A shown name must agree with its symbolic name on the words that tell items apart: a word of
# the name appears exactly when one of its tokens is in the symbolic name. Rows copied onto the
# wrong identifier (a mode shown as a status, a lower point as the plain one, one output's or one
# device's status on another's row) break at least one of these.
NAME_WORDS = (
    ('mode', {'mode'}), ('status', {'status'}), ('upper', {'upper'}), ('lower', {'lower'}),
    ('setpoint', {'setpoint'}), ('offset', {'offset'}), ('slope', {'slope'}), ('factor', {'factor'}),
    ('ph', {'ph'}), ('bromine', {'br'}), ('redox', {'mv'}), ('oxygen', {'o2'}), ('calibration', {'cal'}),
    ('alarm', {'al', 'alarm'}), ('signal', {'sig', 'signal'}), ('clarivane', {'clarivane'}), ('eco', {'eco'}),
    ('filter', {'filter'}), ('heating', {'heating'}), ('solar', {'solar'}), ('electrolysis', {'electrolysis'}),
    ('salt', {'salt'}), ('whirlpool', {'whirlpool'}), ('backwash', {'backwash'}), ('pump', {'pump'}),
)
# Numbered tokens of a symbolic name and the words that must carry the same number in the name.
NUMBERED = {'out': 'output ', 'p': 'program ', 't': 't'}
# Two rows of one table may share a name only as the chlorine and the bromine variant of one
# setting (symbolic names equal but for a last _cl / _br); only one of them is ever configured,
# so the word for that last token is optional. Channels and outputs are shown side by side, so
# they always carry their number.
VARIANT_SUFFIX = re.compile(r'_(cl|br)$')


def read_item_names(path, errors):
    names = {}
    try:
        with open(path, newline='', encoding='utf-8') as f:
            for r in csv.DictReader(f):
                if r.get('name', '').startswith('e_num_'):
                    names[int(r['id'])] = r['name']
    except (OSError, KeyError, ValueError) as e:
        errors.append(f'{os.path.basename(path)}: cannot read the symbolic names ({e})')
    return names


def check_names(rows, item_names, errors):
    seen = {}
    for r in rows:
        if r['source'] == 'placeholder':
            continue
        w, name = r['where'], r['texts'].get(0, '')
        symbol = item_names.get(r['id'])
        if not name:
            errors.append(f'{w}: {r["id"]} is shown but has no English name')
            continue
        if symbol is None:
            errors.append(f'{w}: {r["id"]} has no numeric item in items.csv')
            continue
        parts = symbol.split('_')[2:]
        tokens = set(parts)
        variant = {parts[-1]} if VARIANT_SUFFIX.search(symbol) else set()
        lowered = name.lower()
        words = set(re.findall(r'[a-z0-9]+', lowered))
        for word, marks in NAME_WORDS:
            if marks & variant and not marks & set(parts[:-1]):
                continue
            if (word in words) != bool(marks & tokens):
                errors.append(f'{w}: name "{name}" does not fit {symbol} (the word "{word}")')
        for token in tokens:
            m = re.fullmatch(r'(out|p|t)(\d+)', token)
            if m and not re.search(r'\b' + NUMBERED[m.group(1)] + m.group(2) + r'\b', lowered):
                errors.append(f'{w}: name "{name}" does not fit {symbol} (the number of {token})')
        other = seen.setdefault(lowered, (r, symbol))
        if other[0] is not r and VARIANT_SUFFIX.sub('', other[1]) != VARIANT_SUFFIX.sub('', symbol):
            errors.append(f'{w}: name "{name}" of {symbol} is also the name of {other[1]} ({other[0]["where"]})')


def check_facts(path, by_id, errors):
    stated = set()
    with open(path, newline='', encoding='utf-8') as f:
        reader = csv.DictReader(f)
        for fact in reader:
            w = f'{os.path.basename(path)}:{reader.line_num}'
            if fact['item'] == 'rows':
                # A stated count: how many rows of both tables have the field set.
                got = sum(1 for r in by_id.values() if r.get(fact['field']))
                if str(got) != fact['value']:
                    errors.append(f'{w}: {got} rows have {fact["field"]} set, stated {fact["value"]}')
                continue
            try:
                ident, value = int(fact['item']), int(fact['value'])
            except ValueError:
                errors.append(f'{w}: item and value must be numbers')
                continue
            r = by_id.get(ident)
            field = fact['field']
            if r is None or (field not in FIELDS and field != 'popup'):
                errors.append(f'{w}: unknown item {ident} or field {field}')
                continue
            stated.add(ident)
            if r[field] != value:
                errors.append(f'{w}: {ident} {field} is {r[field]} in {r["where"]}, stated {value}')
    for r in by_id.values():
        if r['source'] == 'given' and r['id'] not in stated:
            errors.append(f'{r["where"]}: {r["id"]} is marked given but no fact states it')


NOTE = '// Generated by tools/hmi_gen/num_tables.py from data/num*.csv. Do not edit.\n'


def gen_h(tables):
    out = [NOTE, '#pragma once\n\n#include "Hmi_if.h"\n\n',
           '// One row per numeric item; raw fixed-point values in the scale of decimals.\n',
           'struct T_Num {\n    E_Hmi_item_type type;\n    E_Hmi_param_class class_;\n',
           '    u16_t condition_set[5];  // conditions that must all hold; 0x8000 is never true\n',
           '    T_Hmi_item_id unit;\n    u16_t decimals;\n    s16_t min;\n    s16_t max;\n    s16_t step;\n',
           '    boolean_t simulate;\n    E_Hmi_Enum_value_id user_level[3];  // local, LAN, web\n',
           '    T_Hmi_item_id popup;\n    T_Hmi_item_id access_enum_item;\n    s16_t default_value[10];\n};\n\n',
           f'constexpr u16_t c_Num_languages = {LANGUAGES};\n']
    for _, first, last, table, _ in tables:
        n = last - first + 1
        out.append(f'constexpr u16_t {table}_rows = {n};\n'
                   f'extern const T_Num {table}[{table}_rows];\n'
                   f'extern const c8_t* const {table}_name[{table}_rows][c_Num_languages];\n'
                   f'extern const c8_t* const {table}_help[{table}_rows][c_Num_languages];\n')
    return ''.join(out)


def gen_cpp(tables, rows_of):
    out = [NOTE, '#include "Hmi_Num_tables.h"\n\n']
    for _, _, _, table, klass in tables:
        out.append(f'const T_Num {table}[{table}_rows] = {{\n')
        for r in rows_of[table]:
            cond = (r['condition'] + [0] * 5)[:5]
            levels = ', '.join(f'static_cast<E_Hmi_Enum_value_id>({USER_LEVEL_0 + r[k]})'
                               for k in ('level_local', 'level_lan', 'level_web'))
            popup = r['popup'] if r['popup'] is not None else 'e_no_item'
            defaults = ', '.join(str(r[f'def{i}']) for i in range(10))
            out.append(f'    {{e_item_type_num, {klass}, {{{", ".join(f"{c:#x}" for c in cond)}}}, {r["unit"]}, '
                       f'{r["decimals"]}, {r["min"]}, {r["max"]}, {r["step"]}, {"TRUE" if r["simulate"] else "FALSE"}, '
                       f'{{{levels}}}, {popup}, e_no_item, {{{defaults}}}}},  // {r["id"]}\n')
        out.append('};\n\n')
        for kind, key in (('name', 'texts'), ('help', 'help')):
            out.append(f'const c8_t* const {table}_{kind}[{table}_rows][c_Num_languages] = {{\n')
            for r in rows_of[table]:
                english = r[key].get(0, '')
                cells = [c_string(r[key].get(lang, english)) for lang in range(LANGUAGES)]
                out.append('    {' + ', '.join(cells) + '},\n')
            out.append('};\n\n')
    return ''.join(out)


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    data_dir, out_dir = argv[1], argv[2]
    errors = []
    rows_of = {}
    by_id = {}
    for name, first, last, table, _ in TABLES:
        rows_of[table] = read_rows(os.path.join(data_dir, name), first, last, errors)
        for r in rows_of[table]:
            check_row(r, errors)
            by_id[r['id']] = r
    item_names = read_item_names(os.path.join(data_dir, 'items.csv'), errors)
    for table in rows_of:
        check_names(rows_of[table], item_names, errors)
    if not errors:
        check_facts(os.path.join(data_dir, 'num_facts.csv'), by_id, errors)
    if errors:
        print('num_tables: data error\n' + '\n'.join(errors), file=sys.stderr)
        return 1
    if len(argv) == 4 and argv[3] == '--stats':
        for table in rows_of:
            counts = {}
            for r in rows_of[table]:
                counts[r['source']] = counts.get(r['source'], 0) + 1
            print(table, counts, 'simulate', sum(r['simulate'] for r in rows_of[table]))
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, 'Hmi_Num_tables.h'), gen_h(TABLES))
    write_if_changed(os.path.join(out_dir, 'Hmi_Num_tables.cpp'), gen_cpp(TABLES, rows_of))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
