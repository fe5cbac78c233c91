#!/usr/bin/env python3
"""Generates the item identifiers and the item tables from data/*.csv.

Usage: gen.py DATA_DIR OUT_DIR

Writes Hmi_Ids_if.h (the identifiers of every block), Hmi_Item_tables.h and
Hmi_Item_tables.cpp (the block table, the item handles, the symbolic names and
the per-kind row tables). Every check that fails names the file and line of the
offending row and makes the run fail, so a broken data set never builds.
Standard library only: it runs wherever the build runs.
"""
import csv
import os
import re
import sys

from genlib import write_if_changed as write

# Kinds that never have a row of their own: the modules that build those pages
# and pictures put them into the handles they hand out.
KINDS_WITHOUT_ROWS = {11, 27, 28, 29, 30, 32, 33, 48, 59}
KIND_COUNT = 62
CLASS_COUNT = 5
CLASS_READ_ONLY = 2
NAME_MAX = 49  # the symbolic names are copied into 50-byte buffers
SOURCES = ('given', 'authored', 'assigned', 'placeholder')
# A placeholder row's condition: condition 0 ("always") negated, so never true.
CONDITION_NEVER = 0x8000

# One entry per item kind table: its rows are the item rows of those kinds, in
# item-table order. data/<file> (optional) gives per-identifier columns; every
# row starts with the identifier and its condition set (cond1..cond5). A kind's
# module adds its own columns here and in gen_kind_row when it is built.
KIND_TABLES = [
    # table,             C row type,       kinds,        data file
    ('c_Hmi_gen_message', 'T_Hmi_gen_row', (44,), 'message.csv'),
    ('c_Hmi_gen_num', 'T_Hmi_gen_row', (34,), 'num.csv'),
    ('c_Hmi_gen_enum', 'T_Hmi_gen_row', (35, 36, 60), 'enum.csv'),
    ('c_Hmi_gen_code', 'T_Hmi_gen_row', (42,), 'code.csv'),
    ('c_Hmi_gen_time', 'T_Hmi_gen_row', (40,), 'time.csv'),
    ('c_Hmi_gen_date', 'T_Hmi_gen_row', (41,), 'date.csv'),
    ('c_Hmi_gen_text', 'T_Hmi_gen_row', (37, 38), 'text.csv'),
    ('c_Hmi_gen_phone', 'T_Hmi_gen_row', (43,), 'phone.csv'),
    ('c_Hmi_gen_opmode', 'T_Hmi_gen_row', (45,), 'opmode.csv'),
    ('c_Hmi_gen_textline', 'T_Hmi_gen_row', (46,), 'textline.csv'),
]


class DataError(Exception):
    pass


class Errors:
    def __init__(self):
        self.items = []

    def add(self, where, text):
        self.items.append(f'{where}: {text}')

    def raise_if_any(self):
        if self.items:
            raise DataError('\n'.join(self.items))


def read_csv(path, required=True):
    if not os.path.exists(path):
        if required:
            raise DataError(f'{path}: missing')
        return []
    with open(path, newline='', encoding='utf-8') as f:
        rows = []
        reader = csv.DictReader(f)
        for row in reader:
            rows.append((f'{os.path.basename(path)}:{reader.line_num}', row))
        return rows


def to_int(where, row, key, errors):
    try:
        return int(row[key], 0)
    except (KeyError, TypeError, ValueError):
        errors.add(where, f'{key} "{row.get(key)}" is not a number')
        return None


def load(data_dir):
    errors = Errors()
    blocks = []
    for where, r in read_csv(os.path.join(data_dir, 'blocks.csv')):
        b = {k: r[k] for k in ('min_name', 'max_name', 'stem', 'ctype')}
        for k in ('block', 'min', 'max', 'min_index', 'markers', 'kind', 'class'):
            b[k] = to_int(where, r, k, errors)
        b['where'] = where
        blocks.append(b)
    errors.raise_if_any()
    items = []
    for where, r in read_csv(os.path.join(data_dir, 'items.csv')):
        it = {'name': r['name'], 'source': r['source'], 'where': where}
        for k in ('block', 'id', 'kind', 'class'):
            it[k] = to_int(where, r, k, errors)
        items.append(it)
    aliases = [(w, r['alias'], r['name']) for w, r in read_csv(os.path.join(data_dir, 'aliases.csv'), False)]
    facts = [(w, r['item'], r['field'], r['value']) for w, r in read_csv(os.path.join(data_dir, 'facts.csv'))]
    errors.raise_if_any()
    return blocks, items, aliases, facts


def row_index(block, ident):
    # The same index rule as Hmi_Items_get_item: the second enumeration block
    # shares the first one's min_index and is addressed by id - 21000.
    if block['min'] == 21998:
        return block['min_index'] - 21000 + ident
    return block['min_index'] + ident - block['min']


def check(blocks, items, aliases, facts):
    errors = Errors()
    by_block = {}
    for b in blocks:
        if b['block'] != len(by_block):
            errors.add(b['where'], f'block {b["block"]} out of order (expected {len(by_block)})')
        by_block[b['block']] = b
        if b['min'] > b['max']:
            errors.add(b['where'], f'block {b["block"]}: min {b["min"]} > max {b["max"]}')
        if b['markers'] and b['max'] - b['min'] < 3:
            errors.add(b['where'], f'block {b["block"]}: too small for template and invalid markers')
    errors.raise_if_any()

    # Rows: per block, in order, row k holds min + k; the stored index rule finds every row.
    pos = 0
    rows_of = {b['block']: [] for b in blocks}
    expect = [(b, i) for b in blocks for i in range(b['min'], b['max'] + 1)]
    for n, it in enumerate(items):
        if n >= len(expect):
            errors.add(it['where'], f'surplus row {it["id"]} {it["name"]} after the last block')
            continue
        b, ident = expect[n]
        if it['block'] != b['block'] or it['id'] != ident:
            errors.add(it['where'], f'row {it["id"]} {it["name"]} (block {it["block"]}): expected id {ident} '
                       f'of block {b["block"]} here; a row is missing, doubled or out of order')
            errors.raise_if_any()
        if row_index(b, ident) != pos and ident == b['min']:
            errors.add(it['where'], f'block {b["block"]}: min_index {b["min_index"]} does not find row {pos} ({ident})')
        rows_of[b['block']].append(it)
        pos += 1
    if len(items) < len(expect):
        b, ident = expect[len(items)]
        errors.add(f'items.csv:{len(items) + 2}', f'row {ident} of block {b["block"]} missing')
    errors.raise_if_any()

    # Fields in range; names well formed and unique.
    names = {}
    id_block = {}
    for it in items:
        w = it['where']
        if not re.fullmatch(r'e_[a-z0-9_]+', it['name']):
            errors.add(w, f'name "{it["name"]}" is not an identifier of the form e_...')
        if len(it['name'].encode()) > NAME_MAX:
            errors.add(w, f'name {it["name"]} longer than {NAME_MAX} bytes')
        if it['name'] in names:
            errors.add(w, f'duplicate name {it["name"]} (also {names[it["name"]]["where"]})')
        names[it['name']] = it
        if not 0 <= it['kind'] < KIND_COUNT or it['kind'] in KINDS_WITHOUT_ROWS:
            errors.add(w, f'{it["name"]}: kind {it["kind"]} out of range')
        if not 0 <= it['class'] < CLASS_COUNT or it['class'] == CLASS_READ_ONLY:
            errors.add(w, f'{it["name"]}: class {it["class"]} out of range')
        if it['source'] not in SOURCES:
            errors.add(w, f'{it["name"]}: source "{it["source"]}" is not one of {", ".join(SOURCES)}')
        if it['source'] == 'placeholder' and not it['name'].endswith(f'_spare_{it["id"]}'):
            errors.add(w, f'placeholder {it["name"]} must be named <stem>_spare_{it["id"]}')
        id_block.setdefault(it['id'], []).append(it['block'])
    for w, alias, target in aliases:
        if target not in names:
            errors.add(w, f'alias {alias} names the unknown item {target}')
        if alias in names:
            errors.add(w, f'alias {alias} is also an item name')
    # Markers: first and last row carry the block's markers.
    for b in blocks:
        rs = rows_of[b['block']]
        rs[0]['marker'] = rs[-1]['marker'] = True
        if b['markers']:
            for it, suffix in ((rs[-3], '_template'), (rs[-2], '_invalid')):
                if it['name'] == b['stem'] + suffix:
                    it['marker'] = True
        for it, want in ((rs[0], b['min_name']), (rs[-1], b['max_name'])):
            if it['name'] != want:
                errors.add(it['where'], f'block {b["block"]}: marker row {it["id"]} holds {it["name"]}, expected {want}')

    # Facts: what the documentation states. A given row must be backed by a fact.
    allowed_overlap = set()
    stated_names = set()
    for w, item, field, value in facts:
        if item.startswith('block:'):
            try:
                b = by_block[int(item[6:])]
            except (ValueError, KeyError):
                errors.add(w, f'unknown block {item}')
                continue
            if field in ('min', 'max', 'min_index'):
                if str(b[field]) != value:
                    errors.add(w, f'block {b["block"]} {field} is {b[field]}, stated {value}')
            elif field == 'kinds':
                counts = {}
                for it in rows_of[b['block']]:
                    counts[it['kind']] = counts.get(it['kind'], 0) + 1
                want = dict(tuple(int(x) for x in kv.split(':')) for kv in value.split())
                if counts != want:
                    errors.add(w, f'block {b["block"]} kinds are {counts}, stated {want}')
            elif field == 'overlaps':
                allowed_overlap.add(tuple(sorted((b['block'], int(value)))))
            else:
                errors.add(w, f'unknown block field {field}')
            continue
        m = re.fullmatch(r'(-?\d+)(?:@(\d+))?', item)
        if not m:
            errors.add(w, f'item "{item}" is not id or id@block')
            continue
        ident = int(m.group(1))
        blk = int(m.group(2)) if m.group(2) else id_block.get(ident, [None])[0]
        it = None
        if blk in by_block and by_block[blk]['min'] <= ident <= by_block[blk]['max']:
            it = rows_of[blk][ident - by_block[blk]['min']]
        if it is None:
            errors.add(w, f'stated item {item} ({field} {value}) has no row')
            continue
        if field == 'name':
            stated_names.add((blk, ident))
            if it['name'] != value:
                errors.add(w, f'stated {value} = {ident}, but {it["where"]} holds {it["name"]} there'
                           + (f' and {names[value]["where"]} holds {value} as {names[value]["id"]}' if value in names else ''))
        elif field in ('kind', 'class'):
            if str(it[field]) != value:
                errors.add(w, f'{it["name"]} {ident}: {field} is {it[field]}, stated {value}')
        elif field == 'alias':
            if not any(a == value and t == it['name'] for _, a, t in aliases):
                errors.add(w, f'stated alias {value} of {it["name"]} missing in aliases.csv')
        else:
            errors.add(w, f'unknown field {field}')
    for it in items:
        if it['source'] == 'given' and (it['block'], it['id']) not in stated_names:
            errors.add(it['where'], f'{it["name"]} {it["id"]} is marked given but no fact states it')
    for ident, bl in id_block.items():
        if len(bl) > 1 and tuple(sorted(bl[:2])) not in allowed_overlap:
            errors.add(f'items.csv', f'identifier {ident} lies in blocks {bl}, which may not overlap')
    errors.raise_if_any()
    return rows_of


HEADER_NOTE = '// Generated by tools/hmi_gen/gen.py from data/*.csv. Do not edit.\n'


def gen_ids(blocks, rows_of, aliases):
    alias_of = {}
    for _, a, t in aliases:
        alias_of.setdefault(t, []).append(a)
    out = [HEADER_NOTE, '#pragma once\n\n#include "Basetypes_if.h"\n\n',
           '// Identifiers outside every block.\nenum : s16_t {\n    e_no_item = -32768,\n    e_hotkey_window = 30000,\n};\n']
    typed = {}
    for b in blocks:
        typed.setdefault(b['ctype'] or f'#{b["block"]}', []).append(b)
    done = set()
    for b in blocks:
        key = b['ctype'] or f'#{b["block"]}'
        if key in done:
            continue
        done.add(key)
        head = f'enum {b["ctype"]} : s16_t {{\n' if b['ctype'] else 'enum : s16_t {\n'
        out.append('\n' + head)
        for bb in typed[key]:
            for it in rows_of[bb['block']]:
                out.append(f'    {it["name"]} = {it["id"]},\n')
                for a in alias_of.get(it['name'], []):
                    out.append(f'    {a} = {it["name"]},\n')
        out.append('};\n')
    return ''.join(out)


def load_kind_data(data_dir, items):
    """Per-kind columns by (table, id); a row for an identifier of another kind fails."""
    errors = Errors()
    by_table = {}
    for table, _, kinds, file in KIND_TABLES:
        ids = {it['id'] for it in items if it['kind'] in kinds}
        cols = {}
        for where, r in read_csv(os.path.join(data_dir, file), required=False):
            ident = to_int(where, r, 'id', errors)
            if ident is None:
                continue
            if ident not in ids:
                errors.add(where, f'{ident} is no item of the kinds {kinds}')
            if ident in cols:
                errors.add(where, f'{ident} appears twice')
            cond = []
            for k in range(1, 6):
                v = to_int(where, r, f'cond{k}', errors) if r.get(f'cond{k}') else 0
                if v is not None and not 0 <= v <= 0xFFFF:
                    errors.add(where, f'{ident}: cond{k} {v} out of range 0-65535')
                cond.append(v or 0)
            cols[ident] = {'cond': cond}
        by_table[table] = cols
    errors.raise_if_any()
    return by_table


# Value files of the numeric and enumeration generators: they hold one row per identifier of
# their blocks and must agree with the registry on which identifiers are placeholders and on
# each row's kind, so that a name moved in items.csv cannot leave a stale row behind. The
# option lists of the enumeration types are checked against the type block's own rows only:
# 7500-7547 are enumeration values too, and those rows have names and sources of their own.
VALUE_FILES = [
    # file,            blocks,    kinds,          identifier column
    ('num.csv', (2,), (34,), 'id'),
    ('num_var.csv', (3,), (34,), 'id'),
    ('enum_items.csv', (4, 5, 6), (35, 36, 60), 'id'),
    ('enum_types.csv', (8,), (49,), 'type'),
    ('code.csv', (9,), (42,), 'id'),
    ('time.csv', (10, 11), (40,), 'id'),
    ('date.csv', (12, 13), (41,), 'id'),
    ('text.csv', (14, 15), (37, 38), 'id'),
    ('phone.csv', (16,), (43,), 'id'),
]
SINGLE_CHOICE_KINDS = (35, 60)
MULTI_CHOICE_KIND = 36


def check_value_files(data_dir, rows_of):
    errors = Errors()
    for file, blocks, kinds, id_column in VALUE_FILES:
        by_id = {it['id']: it for b in blocks for it in rows_of.get(b, [])}
        for where, r in read_csv(os.path.join(data_dir, file), required=False):
            ident = to_int(where, r, id_column, errors)
            if ident is None:
                continue
            it = by_id.get(ident)
            if it is None:
                errors.add(where, f'{ident} is no identifier of the blocks {blocks}')
                continue
            if it['kind'] not in kinds:
                errors.add(where, f'{ident} {it["name"]} has kind {it["kind"]} in {it["where"]}, not one of {kinds}')
                continue
            inert = r.get('source') == 'placeholder'
            # Block markers are named but never shown: their value rows stay inert.
            if it.get('marker') and not inert:
                errors.add(where, f'{ident} {it["name"]} is a block marker but its row here is not a placeholder')
            elif not it.get('marker') and inert != (it['source'] == 'placeholder'):
                errors.add(where, f'{ident} {it["name"]} is {it["source"]} in {it["where"]} but '
                           f'{r.get("source")} here: both must be placeholders or neither')
            if 'min_sel' in r and 'max_sel' in r:
                lo, hi = to_int(where, r, 'min_sel', errors), to_int(where, r, 'max_sel', errors)
                if it['kind'] in SINGLE_CHOICE_KINDS and (lo, hi) != (1, 1):
                    errors.add(where, f'{ident} {it["name"]} is single choice (kind {it["kind"]}) in {it["where"]}, '
                               f'selections here are {lo}..{hi}, not 1..1')
                if it['kind'] == MULTI_CHOICE_KIND and hi is not None and hi < 2:
                    errors.add(where, f'{ident} {it["name"]} is multiple choice (kind 36) in {it["where"]}, '
                               f'but at most {hi} selection here')
    errors.raise_if_any()


def gen_kind_row(it, cols):
    # Placeholders are never shown; block markers neither, unless their kind's data says so.
    if it['source'] == 'placeholder':
        cond = [CONDITION_NEVER, 0, 0, 0, 0]
    else:
        hidden = [CONDITION_NEVER, 0, 0, 0, 0] if it.get('marker') else [0] * 5
        cond = cols.get(it['id'], {}).get('cond', hidden)
    return f'    {{{it["id"]}, {{{", ".join(f"{c:#x}" for c in cond)}}}}},\n'


def gen_tables_h(blocks, items):
    out = [HEADER_NOTE, '#pragma once\n\n#include "Hmi_if.h"\n\n',
           f'constexpr u16_t c_item_table_rows = {len(blocks)};\n',
           f'constexpr u16_t c_Hmi_item_rows = {len(items)};\n\n',
           'extern const T_Item_block c_item_table[c_item_table_rows];\n',
           'extern const T_Hmi_item c_Hmi_item[c_Hmi_item_rows];\n',
           '// Symbolic name of every row, for diagnostic texts.\n',
           'extern const c8_t* const c_Hmi_item_id[c_Hmi_item_rows];\n\n',
           '// Per-kind rows, in item-table order; a placeholder row (an identifier nothing describes)\n',
           '// has a condition set that is never true, so it is never shown, published or stored.\n',
           'struct T_Hmi_gen_row {\n    T_Hmi_item_id id;\n    u16_t condition[5];\n};\n\n']
    for table, ctype, kinds, _ in KIND_TABLES:
        n = sum(1 for it in items if it['kind'] in kinds)
        out.append(f'constexpr u16_t {table}_rows = {n};\nextern const {ctype} {table}[{table}_rows];\n')
    return ''.join(out)


def gen_tables_cpp(blocks, items, kind_data):
    out = [HEADER_NOTE, '#include "Hmi_Item_tables.h"\n\n', 'const T_Item_block c_item_table[c_item_table_rows] = {\n']
    for b in blocks:
        out.append(f'    {{{b["min"]}, {b["max"]}, {b["min_index"]}}},\n')
    out.append('};\n\nconst T_Hmi_item c_Hmi_item[c_Hmi_item_rows] = {\n')
    for it in items:
        out.append(f'    {{{it["id"]}, static_cast<E_Hmi_item_type>({it["kind"]}), '
                   f'static_cast<E_Hmi_param_class>({it["class"]}), 0}},\n')
    out.append('};\n\nconst c8_t* const c_Hmi_item_id[c_Hmi_item_rows] = {\n')
    for it in items:
        out.append(f'    "{it["name"]}",\n')
    out.append('};\n')
    for table, ctype, kinds, _ in KIND_TABLES:
        out.append(f'\nconst {ctype} {table}[{table}_rows] = {{\n')
        for it in items:
            if it['kind'] in kinds:
                out.append(gen_kind_row(it, kind_data[table]))
        out.append('};\n')
    return ''.join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    data_dir, out_dir = argv[1], argv[2]
    try:
        blocks, items, aliases, facts = load(data_dir)
        rows_of = check(blocks, items, aliases, facts)
        kind_data = load_kind_data(data_dir, items)
        check_value_files(data_dir, rows_of)
    except DataError as e:
        print(f'hmi_gen: data error\n{e}', file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, 'Hmi_Ids_if.h'), gen_ids(blocks, rows_of, aliases))
    write(os.path.join(out_dir, 'Hmi_Item_tables.h'), gen_tables_h(blocks, items))
    write(os.path.join(out_dir, 'Hmi_Item_tables.cpp'), gen_tables_cpp(blocks, items, kind_data))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
