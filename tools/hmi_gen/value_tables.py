#!/usr/bin/env python3
"""Generates the tables of the code, time, date, phone-number and text items.

Usage: value_tables.py DATA_DIR OUT_DIR

Reads data/code.csv, time.csv, date.csv, phone.csv and text.csv (one row per identifier of each
block, variables after the parameters in the same file), data/items.csv (the kind and class of
every row) and data/value_facts.csv (stated values), and writes Hmi_Value_tables.h and
Hmi_Value_tables.cpp. The run fails, naming file and line, when a row is malformed, when a
default cannot be what its kind stores (a time or date that does not exist, a code without the
digits its row asks for, an address text that is no dotted IPv4 address, a text wider than its
field), when a secret is not hidden, when a placeholder is not inert, or when a stated fact does
not hold. Standard library only.
"""
import csv
import os
import re
import sys

from genlib import c_string, write_if_changed

LANGUAGES = 17
SOURCES = ('given', 'authored', 'placeholder')
CONDITION_NEVER = 0x8000
KIND_IP = 38
TEXT_WIDTHS = (0, 5, 6, 12, 15, 18, 30, 40, 50)
# Shortest code a row may ask for: a code of fewer digits guards nothing.
CODE_MIN_DIGITS = 4

# kind: file, value column layout, tables (name, first id, last id), name width, help width
KINDS = {
    'code': ('code.csv', 'sets', (('c_Code', 8000, 8041),), 50),
    'time': ('time.csv', 'sets', (('c_Time', 8500, 8658), ('c_Time_var', 9000, 9007)), 100),
    'date': ('date.csv', 'sets', (('c_Date', 9500, 9524), ('c_Date_var', 10000, 10010)), 100),
    'phone': ('phone.csv', 'sets', (('c_Phone_No', 11500, 11505),), 50),
    'text': ('text.csv', 'languages', (('c_Text', 10500, 10590), ('c_Text_var', 11000, 11015)), 100),
}
HELP_WIDTH = 1500
LANGUAGE_COLUMNS = {0: 'en', 1: 'de'}  # other languages carry the English text


def read_items(path, errors):
    items = {}
    with open(path, newline='', encoding='utf-8') as f:
        for r in csv.DictReader(f):
            try:
                items[int(r['id'])] = {'kind': int(r['kind']), 'class': int(r['class']), 'name': r['name']}
            except (KeyError, ValueError) as e:
                errors.append(f'items.csv: malformed row ({e})')
    return items


def read_rows(data_dir, kind, errors):
    file, layout, tables, _ = KINDS[kind]
    path = os.path.join(data_dir, file)
    rows = []
    with open(path, newline='', encoding='utf-8') as f:
        reader = csv.DictReader(f)
        for r in reader:
            where = f'{file}:{reader.line_num}'
            try:
                row = {
                    'where': where,
                    'id': int(r['id']),
                    'source': r['source'],
                    'chars': int(r['no_of_chars']),
                    'cond': [int(r[f'cond{k}'], 0) for k in range(1, 6) if r.get(f'cond{k}')],
                    'name': {lang: r[f'name_{col}'] for lang, col in LANGUAGE_COLUMNS.items() if r.get(f'name_{col}')},
                    'help': r.get('help_en', ''),
                }
                if layout == 'sets':
                    row['defaults'] = [r[f'def{i}'] for i in range(10)]
                else:
                    row['hide'] = int(r['hide'])
                    row['defaults'] = {lang: r[f'def_{col}'] for lang, col in LANGUAGE_COLUMNS.items()
                                       if r.get(f'def_{col}')}
            except (KeyError, TypeError, ValueError) as e:
                errors.append(f'{where}: malformed row ({e})')
                continue
            rows.append(row)
    by_table = {}
    expected = [i for _, first, last in tables for i in range(first, last + 1)]
    if [r['id'] for r in rows] != expected:
        errors.append(f'{file}: rows must hold the identifiers ' +
                      ', '.join(f'{first}..{last}' for _, first, last in tables) + ' once each, in order')
        return by_table
    for table, first, last in tables:
        by_table[table] = [r for r in rows if first <= r['id'] <= last]
    return by_table


def valid_time(text, chars):
    pattern = r'(\d{2}):(\d{2}):(\d{2})' if chars == 6 else r'(\d{2}):(\d{2})'
    m = re.fullmatch(pattern, text)
    return m is not None and int(m.group(1)) <= 23 and all(int(x) <= 59 for x in m.groups()[1:])


def days_in_month(m, y):
    if m in (4, 6, 9, 11):
        return 30
    if m == 2:
        return 29 if y % 4 == 0 and y != 2100 else 28
    return 31


def valid_date(text):
    m = re.fullmatch(r'(\d{2})\.(\d{2})\.(\d{4})', text)
    if not m:
        return False
    d, mo, y = (int(x) for x in m.groups())
    return 1 <= mo <= 12 and 2006 <= y <= 2106 and 1 <= d <= days_in_month(mo, y)


def valid_ipv4(text):
    parts = text.split('.')
    return len(parts) == 4 and all(p.isdigit() and len(p) <= 3 and int(p) <= 255 for p in parts)


def is_secret(row, kind):
    name = row['name'].get(0, '').lower()
    return kind == 'code' or 'password' in name or 'pin' in name.split()


def check_row(kind, r, item, errors):
    w = r['where']
    placeholder = r['source'] == 'placeholder'
    if r['source'] not in SOURCES:
        errors.append(f'{w}: source "{r["source"]}" is not one of {", ".join(SOURCES)}')
    if item is None:
        errors.append(f'{w}: {r["id"]} is not in items.csv')
        return
    if not 1 <= len(r['cond']) <= 5 or any(not 0 <= c <= 0xFFFF for c in r['cond']):
        errors.append(f'{w}: condition set must be one to five 16-bit values')
    if placeholder != (CONDITION_NEVER in r['cond']):
        errors.append(f'{w}: exactly the placeholders carry the never-true condition 0x8000')
    width = KINDS[kind][3]
    for text in r['name'].values():
        if len(text.encode('utf-8')) > width - 1:
            errors.append(f'{w}: name longer than {width - 1} bytes: {text[:40]}')
    if len(r['help'].encode('utf-8')) > HELP_WIDTH - 1:
        errors.append(f'{w}: help page longer than {HELP_WIDTH - 1} bytes')
    if placeholder:
        return
    if not r['name'].get(0):
        errors.append(f'{w}: {r["id"]} is shown but has no English name')
    check_defaults(kind, r, item, errors)


def check_defaults(kind, r, item, errors):
    w, chars = r['where'], r['chars']
    values = r['defaults'] if isinstance(r['defaults'], list) else list(r['defaults'].values())
    if kind == 'time':
        if chars not in (4, 6):
            errors.append(f'{w}: a time has 4 or 6 characters, not {chars}')
        bad = [v for v in values if not valid_time(v, chars)]
    elif kind == 'date':
        bad = [v for v in values if not valid_date(v)]
    elif kind == 'code':
        if chars < CODE_MIN_DIGITS or chars > 49:
            errors.append(f'{w}: a code has {CODE_MIN_DIGITS} to 49 digits, not {chars}')
        bad = [v for v in values if not (v.isdigit() and v.isascii() and len(v) == chars)]
    elif kind == 'phone':
        bad = [v for v in values if not (v == '' or (v.isdigit() and v.isascii())) or len(v) > min(chars, 49)]
    else:
        if chars not in TEXT_WIDTHS:
            errors.append(f'{w}: input width {chars} is not one of {TEXT_WIDTHS}')
        if r['hide'] not in (0, 1):
            errors.append(f'{w}: hide must be 0 or 1')
        if is_secret(r, kind) and not r['hide']:
            errors.append(f'{w}: {r["name"][0]} is a secret and must be hidden')
        bad = [v for v in values if len(v.encode('utf-8')) > 99 or (chars and len(v) > chars)]
        if item['kind'] == KIND_IP:
            bad += [v for v in values if not valid_ipv4(v)]
            if not values:
                errors.append(f'{w}: an address text needs a default address')
    for v in bad:
        errors.append(f'{w}: default "{v}" is not a valid {kind} for this row ({chars} characters)')


def check_facts(path, by_id, errors):
    stated = set()
    with open(path, newline='', encoding='utf-8') as f:
        reader = csv.DictReader(f)
        for fact in reader:
            w = f'{os.path.basename(path)}:{reader.line_num}'
            try:
                ident = int(fact['item'])
            except ValueError:
                errors.append(f'{w}: item must be a number')
                continue
            r = by_id.get(ident)
            field, value = fact['field'], fact['value']
            if r is None:
                errors.append(f'{w}: unknown item {ident}')
                continue
            if field == 'default':
                actual = r['defaults'] if isinstance(r['defaults'], list) else [r['defaults'].get(0, '')]
                ok = all(v == value for v in actual)
            elif field in ('hide', 'no_of_chars'):
                actual = r['hide' if field == 'hide' else 'chars']
                ok = str(actual) == value
            else:
                errors.append(f'{w}: unknown field {field}')
                continue
            stated.add(ident)
            if not ok:
                errors.append(f'{w}: {ident} {field} is {actual} in {r["where"]}, stated {value}')
    for r in by_id.values():
        if r['source'] == 'given' and r['id'] not in stated:
            errors.append(f'{r["where"]}: {r["id"]} is marked given but no fact states it')


NOTE = '// Generated by tools/hmi_gen/value_tables.py from data/{code,time,date,phone,text}.csv. Do not edit.\n'


def gen_h():
    out = [NOTE, '#pragma once\n\n#include "Hmi_if.h"\n\n',
           f'constexpr u16_t c_Value_languages = {LANGUAGES};\n\n',
           '// Row of the code, time, date and phone-number tables; one default text per default set.\n',
           'struct T_Value_properties {\n    E_Hmi_item_type item_type;\n    E_Hmi_param_class param_class;\n',
           '    u16_t condition_set[5];  // conditions that must all hold; 0x8000 is never true\n',
           '    u16_t no_of_chars;       // input width; a time of 6 shows seconds\n',
           '    const c8_t* default_value[10];\n};\n',
           'typedef T_Value_properties T_Code_properties;\ntypedef T_Value_properties T_Time_properties;\n',
           'typedef T_Value_properties T_Date_properties;\ntypedef T_Value_properties T_Phone_No_properties;\n\n',
           '// Row of the text tables; one default text per language.\n',
           'struct T_Text_properties {\n    E_Hmi_item_type item_type;  // text, or IP for address texts\n',
           '    E_Hmi_param_class param_class;\n    u16_t condition_set[5];\n    u16_t no_of_chars;\n',
           '    boolean_t hide_value;  // secrets: renderers mask them\n',
           '    T_Hmi_item_id popup;\n    T_Hmi_item_id access_enum_item;\n',
           '    const c8_t* default_value[c_Value_languages];\n};\n\n']
    for kind, (_, layout, tables, _) in KINDS.items():
        ctype = 'T_Text_properties' if layout == 'languages' else 'T_Value_properties'
        for table, first, last in tables:
            out.append(f'constexpr T_Hmi_item_id {table}_first = {first};\n'
                       f'constexpr u16_t {table}_rows = {last - first + 1};\n'
                       f'extern const {ctype} {table}[{table}_rows];\n'
                       f'extern const c8_t* const {table}_name[{table}_rows][c_Value_languages];\n'
                       f'extern const c8_t* const {table}_help[{table}_rows][c_Value_languages];\n')
    return ''.join(out)


def gen_row(r, item, layout):
    cond = ', '.join(f'{c:#x}' for c in (r['cond'] + [0] * 5)[:5])
    head = (f'static_cast<E_Hmi_item_type>({item["kind"]}), static_cast<E_Hmi_param_class>({item["class"]}), '
            f'{{{cond}}}, {r["chars"]}')
    if layout == 'sets':
        defaults = ', '.join(c_string(v) for v in r['defaults'])
        return f'    {{{head}, {{{defaults}}}}},  // {r["id"]}\n'
    english = r['defaults'].get(0, '')
    defaults = ', '.join(c_string(r['defaults'].get(lang, english)) for lang in range(LANGUAGES))
    hide = 'TRUE' if r['hide'] else 'FALSE'
    return f'    {{{head}, {hide}, e_no_item, e_no_item, {{{defaults}}}}},  // {r["id"]}\n'


def gen_cpp(rows_of, items):
    out = [NOTE, '#include "Hmi_Value_tables.h"\n\n']
    for kind, (_, layout, tables, _) in KINDS.items():
        ctype = 'T_Text_properties' if layout == 'languages' else 'T_Value_properties'
        for table, _, _ in tables:
            rows = rows_of[table]
            out.append(f'const {ctype} {table}[{table}_rows] = {{\n')
            out.extend(gen_row(r, items[r['id']], layout) for r in rows)
            out.append('};\n\n')
            out.append(f'const c8_t* const {table}_name[{table}_rows][c_Value_languages] = {{\n')
            for r in rows:
                english = r['name'].get(0, '')
                out.append('    {' + ', '.join(c_string(r['name'].get(lang, english)) for lang in range(LANGUAGES)) +
                           '},\n')
            out.append('};\n\n')
            out.append(f'const c8_t* const {table}_help[{table}_rows][c_Value_languages] = {{\n')
            for r in rows:
                out.append('    {' + ', '.join([c_string(r['help'])] * LANGUAGES) + '},\n')
            out.append('};\n\n')
    return ''.join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    data_dir, out_dir = argv[1], argv[2]
    errors = []
    items = read_items(os.path.join(data_dir, 'items.csv'), errors)
    rows_of, by_id = {}, {}
    for kind in KINDS:
        for table, rows in read_rows(data_dir, kind, errors).items():
            rows_of[table] = rows
            for r in rows:
                check_row(kind, r, items.get(r['id']), errors)
                by_id[r['id']] = r
    if not errors:
        check_facts(os.path.join(data_dir, 'value_facts.csv'), by_id, errors)
    if errors:
        print('value_tables: data error\n' + '\n'.join(errors), file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, 'Hmi_Value_tables.h'), gen_h())
    write_if_changed(os.path.join(out_dir, 'Hmi_Value_tables.cpp'), gen_cpp(rows_of, items))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
