#!/usr/bin/env python3
"""Generates the configuration conditions and the chlorine/bromine map.

Usage: config_tables.py DATA_DIR OUT_DIR

Reads data/conditions.csv (the conditions with a test of their own),
data/condition_family.json (the universal-output family: its items, the test of
each suffix and its numbering) and data/clbr_map.csv, checks them against
data/items.csv and the option lists of enum_items.csv / enum_types.csv (every
value a rule tests is an option of its item; the family's and the map's items
are real rows, the map's twins bromine rows of the same part) and writes Config_conditions_if.h (E_Config_condition) and
Config_tables.h / Config_tables.cpp (the compiled tests, the delay and
action-if tables and the map). Any broken check fails the run.

A rule is an OR ('|') of AND ('&') clauses of terms:
  T in|notin V...   effective controller type      M in|notin V...  hardware model
  E<id> in|notin V... current value id of an enumeration item
      (a value written ~V is stated never to be an option of the item, so the test never meets it)
  [!]remote [!]web [!]sa4 [!]ma_in2 [!]cond [!]webportal [!]backwash_idle
  [!]backwash_running [!]S1 [!]S2 [!]S3   live states and pump speed flags
  text <id> has W...   the text contains one of the words
  date <id> set        the date is not 01.01. of 23 or 2023
  timer <n>            the menu timer of universal output n (0-9) runs
  true | false
"""
import csv
import json
import os
import re
import sys

from genlib import c_string as c_str, write_if_changed

MAX_VALUES = 5
NEGATE = 0x8000

ATOMS = {'remote': 'e_term_remote', 'web': 'e_term_web', 'sa4': 'e_term_sa4', 'ma_in2': 'e_term_ma_in2',
         'cond': 'e_term_cond', 'webportal': 'e_term_webportal', 'backwash_idle': 'e_term_backwash_idle',
         'backwash_running': 'e_term_backwash_running', 'S1': 'e_term_speed', 'S2': 'e_term_speed',
         'S3': 'e_term_speed', 'true': 'e_term_true'}
TERM_OPS = ['e_term_true', 'e_term_type', 'e_term_module', 'e_term_enum', 'e_term_remote', 'e_term_web',
            'e_term_sa4', 'e_term_ma_in2', 'e_term_cond', 'e_term_webportal', 'e_term_backwash_idle',
            'e_term_backwash_running', 'e_term_speed', 'e_term_text_has', 'e_term_date_set', 'e_term_timer']


class DataError(Exception):
    pass


def read_items(data_dir):
    blocks, items = [], {}
    with open(os.path.join(data_dir, 'blocks.csv'), newline='', encoding='utf-8') as f:
        for r in csv.DictReader(f):
            blocks.append((int(r['block']), int(r['min']), int(r['max']), int(r['kind']), int(r['class'])))
    with open(os.path.join(data_dir, 'items.csv'), newline='', encoding='utf-8') as f:
        for r in csv.DictReader(f):
            items[(int(r['block']), int(r['id']))] = r
    return blocks, items


def read_options(data_dir):
    """Enumeration item id -> the option list of its type."""
    with open(os.path.join(data_dir, 'enum_types.csv'), newline='', encoding='utf-8') as f:
        types = {int(r['type']): [int(v) for v in r['options'].split()] for r in csv.DictReader(f)}
    with open(os.path.join(data_dir, 'enum_items.csv'), newline='', encoding='utf-8') as f:
        return {int(r['id']): types.get(int(r['type']), []) for r in csv.DictReader(f)}


class Checker:
    def __init__(self, blocks, items):
        self.blocks, self.items, self.errors = blocks, items, []

    def err(self, where, text):
        self.errors.append(f'{where}: {text}')

    def block_of(self, ident, stems):
        for b, lo, hi, _, _ in self.blocks:
            row = self.items.get((b, ident))
            if lo <= ident <= hi and row and any(row['name'].startswith(s) for s in stems):
                return row
        return None

    def enum_item(self, where, ident):
        if not (5000 <= ident <= 5997 or 21998 <= ident <= 22328 or 6000 <= ident <= 6121):
            self.err(where, f'{ident} is not an enumeration item')

    def enum_value(self, where, ident):
        if not 7000 <= ident <= 7547:
            self.err(where, f'{ident} is not an enumeration value')

    def row_of(self, ident):
        for b, lo, hi, _, _ in self.blocks:
            row = self.items.get((b, ident))
            if lo <= ident <= hi and row:
                return row
        return None

    def kind_of(self, ident):
        for b, lo, hi, _, _ in self.blocks:
            row = self.items.get((b, ident))
            if lo <= ident <= hi and row:
                return b, int(row['kind']), int(row['class'])
        return None


def parse_rule(where, rule, ck):
    """Returns a list of clauses, each a list of term dicts."""
    clauses = []
    for clause_text in rule.split('|'):
        terms = []
        for term_text in clause_text.split('&'):
            words = term_text.split()
            if not words:
                ck.err(where, f'empty term in "{rule}"')
                continue
            t = {'op': None, 'neg': 0, 'item': 0, 'values': [], 'texts': [], 'nonoptions': set()}
            head = words[0]
            m = re.fullmatch(r'(T|M|E(\d+))', head)
            if m and len(words) >= 3 and words[1] in ('in', 'notin'):
                t['op'] = {'T': 'e_term_type', 'M': 'e_term_module'}.get(head, 'e_term_enum')
                if m.group(2):
                    t['item'] = int(m.group(2))
                    ck.enum_item(where, t['item'])
                t['neg'] = 1 if words[1] == 'notin' else 0
                t['values'] = [int(v.lstrip('~')) for v in words[2:]]
                t['nonoptions'] = {int(v[1:]) for v in words[2:] if v.startswith('~')}
                for v in t['values']:
                    ck.enum_value(where, v)
                if len(t['values']) > MAX_VALUES:
                    ck.err(where, f'more than {MAX_VALUES} values in "{term_text}"')
            elif head == 'text' and len(words) >= 4 and words[2] == 'has':
                t['op'], t['item'], t['texts'] = 'e_term_text_has', int(words[1]), words[3:]
                if not ck.block_of(t['item'], ('e_text_',)) or len(t['texts']) > MAX_VALUES:
                    ck.err(where, f'bad text term "{term_text}"')
            elif head == 'date' and words[2:] == ['set'] and len(words) == 3:
                t['op'], t['item'] = 'e_term_date_set', int(words[1])
                if not ck.block_of(t['item'], ('e_date_',)):
                    ck.err(where, f'{words[1]} is not a date item')
            elif head == 'timer' and len(words) == 2 and 0 <= int(words[1]) <= 9:
                t['op'], t['item'] = 'e_term_timer', int(words[1])
            elif len(words) == 1 and (head.lstrip('!') in ATOMS or head == 'false'):
                name = head.lstrip('!')
                t['neg'] = 1 if head.startswith('!') else 0
                if name == 'false':
                    name, t['neg'] = 'true', 1
                t['op'] = ATOMS[name]
                if name in ('S1', 'S2', 'S3'):
                    t['item'] = int(name[1])
            else:
                ck.err(where, f'cannot read term "{term_text}"')
                continue
            terms.append(t)
        clauses.append(terms)
    return clauses


def expand_family(fam, ck):
    """Yields (value, name, rule or None for the table-driven ones, output, program, suffix)."""
    orders = fam['orders']
    for seg in fam['layout']:
        n = seg['output']
        out = fam['outputs'][str(n)]
        value = seg['start']
        if 'programs' not in seg:
            for suffix in orders[seg['order']]:
                if suffix == 'whirlpool':
                    value += 1  # tested by its own row in conditions.csv
                    continue
                rule = fam['output_rules'][suffix].format(index=n - 1, **out)
                yield value, f'e_c_out{n}_{suffix}', rule, n, None, suffix
                value += 1
            continue
        for p in seg['programs']:
            typ, button, t_limit = fam['programs'][f'{n}.{p}']
            for suffix in orders[seg['order']]:
                rule = fam['program_rules'][suffix]
                rule = None if rule == 'table' else rule.format(type=typ, button=button, t_limit=t_limit)
                yield value, f'e_c_out{n}_p{p}_{suffix}', rule, n, p, suffix
                value += 1


def build(data_dir):
    blocks, items = read_items(data_dir)
    ck = Checker(blocks, items)
    with open(os.path.join(data_dir, 'condition_family.json'), encoding='utf-8') as f:
        fam = json.load(f)
    conds = {}  # value -> (name, clauses or None, where)
    names = {}

    def add(value, name, clauses, where):
        if value in conds:
            ck.err(where, f'condition value {value} given twice ({conds[value][0]} and {name})')
        if name in names:
            ck.err(where, f'condition name {name} given twice')
        if not re.fullmatch(r'e_c_[a-z0-9_]+', name):
            ck.err(where, f'"{name}" is not a condition name')
        conds[value], names[name] = (name, clauses, where), value

    path = os.path.join(data_dir, 'conditions.csv')
    with open(path, newline='', encoding='utf-8') as f:
        reader = csv.DictReader(f)
        for r in reader:
            where = f'conditions.csv:{reader.line_num}'
            add(int(r['value']), r['name'], parse_rule(where, r['rule'], ck), where)
    family = list(expand_family(fam, ck))
    for value, name, rule, n, p, suffix in family:
        where = f'condition_family.json ({name})'
        add(value, name, None if rule is None else parse_rule(where, rule, ck), where)
    c_max = fam['max']
    missing = [v for v in range(c_max) if v not in conds]
    if missing or max(conds) >= c_max:
        ck.err('conditions', f'values must cover 0..{c_max - 1} once; missing {missing[:10]}, highest {max(conds)}')
    if 'e_c_max' in names:
        ck.err('conditions', 'e_c_max is reserved')
    names['e_c_max'] = c_max
    for value, name in fam['anchors'].items():
        if names.get(name) != int(value):
            ck.err('condition_family.json anchors', f'{name} should be {value}, is {names.get(name)}')

    # The delay and action-if tables, in program order: out1 p1-p3 ... out10 p1-p6.
    programs = sorted({(n, p) for _, _, _, n, p, _ in family if p}, key=lambda k: k)
    delay, action = [], []
    for n, p in programs:
        typ = fam['programs'][f'{n}.{p}'][0]
        ck.enum_item(f'program {n}.{p}', typ)
        delay.append((names[f'e_c_out{n}_p{p}_delay'], typ, n))
        action.append((names[f'e_c_out{n}_p{p}_action_if_cond_true'], typ, n))
        action.append((names[f'e_c_out{n}_p{p}_action_if_cond_false'], typ, n))
    if len(delay) != 33 or len(action) != 66 or [a[2] for a in action[54:]] != [10] * 12 or action[53][2] == 10 \
            or [d[2] for d in delay[27:]] != [10] * 6 or delay[26][2] == 10:
        ck.err('condition_family.json', f'delay/action tables have {len(delay)}/{len(action)} rows, '
               'output 10 must hold the delay rows 27-32 and the action rows 54-65')
    u10 = fam['out10_universal']
    ck.enum_item('out10_universal', u10['function'])
    for v in fam['delay_types'] + fam['action_if_cond_types'] + [u10['universal']]:
        ck.enum_value('condition_family.json', v)
    if len(fam['delay_types']) > 9 or len(fam['action_if_cond_types']) > 9:
        ck.err('condition_family.json', 'at most 9 program types per set')

    # Chlorine/bromine map: unique sources, no chains, both sides rows of the same kind.
    clbr = []
    with open(os.path.join(data_dir, 'clbr_map.csv'), newline='', encoding='utf-8') as f:
        reader = csv.DictReader(f)
        for r in reader:
            clbr.append((int(r['chlorine']), int(r['bromine']), f'clbr_map.csv:{reader.line_num}'))
    sources = [c for c, _, _ in clbr]
    if len(set(sources)) != len(sources):
        ck.err('clbr_map.csv', 'a chlorine identifier is mapped twice')
    for c, b, where in clbr:
        if b in sources:
            ck.err(where, f'{b} is a target and a source: chains are not allowed')
        kc, kb = ck.kind_of(c), ck.kind_of(b)
        if kc is None or kb is None:
            ck.err(where, f'{c} or {b} has no item row')
        elif kc != kb:
            ck.err(where, f'{c} and {b} are items of different blocks or kinds ({kc} / {kb})')
    check_values(ck, conds, fam, read_options(data_dir))
    check_family_ids(ck, fam)
    check_clbr_roles(ck, clbr)
    stated = fam['stated']
    if len(clbr) != stated['clbr_pairs']:
        ck.err('clbr_map.csv', f'{len(clbr)} pairs, stated {stated["clbr_pairs"]}')
    if ck.errors:
        raise DataError('\n'.join(ck.errors))
    return conds, names, c_max, delay, action, u10, fam, sorted(clbr)


# Models the I/O controller reports that stand for a configured type, and the base types
# whose variant decides.
UNIVERSAL_MODELS = (7372, 7373)
BASE_TYPES = (7368, 7369)
MODULE_ITEM, CONFIGURED_TYPE_ITEM, VARIANT_ITEM = 6044, 5070, 5419


def check_values(ck, conds, fam, options):
    """Every value a rule compares an item with is an option of the item's type (a test that
    could never meet it would decide the condition for ever); a value stated not to be an
    option is not one. The controller type T takes the values its derivation can give."""
    models = options.get(MODULE_ITEM, [])
    types = [m for m in models if m not in UNIVERSAL_MODELS]
    if any(m in UNIVERSAL_MODELS for m in models):
        types += options.get(CONFIGURED_TYPE_ITEM, [])
    reachable = {'e_term_module': set(models),
                 'e_term_type': {v for t in types for v in (options.get(VARIANT_ITEM, []) if t in BASE_TYPES else [t])}}
    for name, clauses, where in conds.values():
        for t in (t for clause in clauses or [] for t in clause):
            if t['op'] == 'e_term_enum':
                if t['item'] not in options:
                    ck.err(where, f'{name}: {t["item"]} has no enumeration row')
                    continue
                have, what = set(options[t['item']]), f'an option of {t["item"]}'
            elif t['op'] in reachable:
                have, what = reachable[t['op']], 'a value the controller type takes' \
                    if t['op'] == 'e_term_type' else 'a model the I/O controller reports'
            else:
                continue
            for v in t['values']:
                if (v in have) == (v in t['nonoptions']):
                    ck.err(where, f'{name}: {v} is {"" if v in have else "not "}{what}'
                           + (' but is written as none' if v in have else ''))
    u10 = fam['out10_universal']
    for n_p, (typ, _, _) in fam['programs'].items():
        for v in sorted(set(fam['delay_types'] + fam['action_if_cond_types'])):
            if v not in options.get(typ, []):
                ck.err('condition_family.json', f'program {n_p}: {v} is not an option of its type item {typ}')
    if u10['universal'] not in options.get(u10['function'], []):
        ck.err('condition_family.json', f'{u10["universal"]} is not an option of {u10["function"]}')


def family_ids(fam):
    ids = [i for o in fam['outputs'].values() for i in o.values()]
    ids += [i for p in fam['programs'].values() for i in p]
    return ids


def check_family_ids(ck, fam):
    """The family's items are stated by number: each is a real row, and their count holds."""
    ids = family_ids(fam)
    if len(set(ids)) != fam['stated']['family_items']:
        ck.err('condition_family.json', f'{len(set(ids))} family items, stated {fam["stated"]["family_items"]}')
    for i in ids + [fam['out10_universal']['function']]:
        row = ck.row_of(i)
        if row is None or row['source'] == 'placeholder':
            ck.err('condition_family.json', f'family item {i} is {row["name"] if row else "missing"}, a placeholder')


def check_clbr_roles(ck, clbr):
    """A twin plays its chlorine item's part for bromine: its name is the chlorine name with
    each cl (cl2, ...) read as br. A pair of two placeholders is never shown; a pair with one
    is a visible item whose twin shows nothing."""
    for c, b, where in clbr:
        rc, rb = ck.row_of(c), ck.row_of(b)
        if rc is None or rb is None:
            continue
        spare = [r['source'] == 'placeholder' for r in (rc, rb)]
        if all(spare):
            continue
        if any(spare):
            ck.err(where, f'{rc["name"]} and {rb["name"]}: one side of the pair is a placeholder')
            continue
        want = re.sub(r'(?<=_)cl(?=\d*(_|$))', 'br', rc['name'])
        if rb['name'] != want:
            ck.err(where, f'{b} {rb["name"]} is no bromine twin of {c} {rc["name"]} (expected {want})')


NOTE = '// Generated by tools/hmi_gen/config_tables.py from data/conditions.csv, condition_family.json and clbr_map.csv.\n' \
       '// Do not edit.\n'


def gen_enum_h(names, c_max):
    out = [NOTE, '#pragma once\n\n#include "Basetypes_if.h"\n\n',
           '// Configuration conditions: 0 always holds; values from e_c_max up hold nothing.\n',
           'enum E_Config_condition : u16_t {\n']
    for name, value in sorted(names.items(), key=lambda kv: kv[1]):
        out.append(f'    {name} = {value},\n')
    out.append('};\n')
    return ''.join(out)


def gen_tables_h(conds, c_max, delay, action, clbr):
    n_terms = sum(len(t) for _, cl, _ in conds.values() if cl for t in cl)
    return ''.join([NOTE, '#pragma once\n\n#include "Config_if.h"\n\n',
                    '// One test of a rule. A rule is an OR of clauses, each an AND of its terms.\n',
                    'enum E_Config_term_op : u8_t {\n',
                    ''.join(f'    {op},\n' for op in TERM_OPS), '};\n\n',
                    f'constexpr int c_Config_max_values = {MAX_VALUES};\n',
                    'struct T_Config_term {\n    E_Config_term_op op;\n    u8_t negate;        // the term must be false\n',
                    '    u8_t clause_start;  // first term of a new OR clause\n',
                    '    s16_t item;         // item id, speed flag 1-3 or output index 0-9\n',
                    '    u8_t n_values;\n    s16_t values[c_Config_max_values];\n',
                    '    const c8_t* texts[c_Config_max_values];\n};\n\n',
                    f'constexpr u16_t c_Config_term_rows = {max(n_terms, 1)};\n',
                    'extern const T_Config_term c_Config_terms[c_Config_term_rows];\n',
                    '// Terms of condition c: c_Config_first_term[c] up to c_Config_first_term[c + 1]; none: the\n',
                    '// condition is decided by the delay and action-if tables.\n',
                    f'extern const u16_t c_Config_first_term[{c_max + 1}];\n\n',
                    'struct S_delay_properties {\n    E_Config_condition delay_condition;\n',
                    '    E_Hmi_Enum_id program_type_enum_id;\n};\n',
                    'struct S_action_if_cond_properties {\n    E_Config_condition action_if_cond_condition;\n',
                    '    E_Hmi_Enum_id program_type_enum_id;\n};\n',
                    f'constexpr u16_t c_delay_rows = {len(delay)};\n',
                    f'constexpr u16_t c_action_if_cond_rows = {len(action)};\n',
                    'extern const S_delay_properties c_delay_properties[c_delay_rows];\n',
                    'extern const S_action_if_cond_properties c_action_if_cond_properties[c_action_if_cond_rows];\n\n',
                    'struct T_Config_clbr_pair {\n    T_Hmi_item_id chlorine;\n    T_Hmi_item_id bromine;\n};\n',
                    f'constexpr u16_t c_Config_clbr_rows = {len(clbr)};\n',
                    '// Sorted by the chlorine identifier.\n',
                    'extern const T_Config_clbr_pair c_Config_clbr_map[c_Config_clbr_rows];\n'])


def gen_tables_cpp(conds, c_max, delay, action, u10, fam, clbr):
    def arr(xs, conv=str, null='0'):
        xs = [conv(x) for x in xs] + [null] * (MAX_VALUES - len(xs))
        return '{' + ', '.join(xs) + '}'

    out = [NOTE, '#include "Config_tables.h"\n\n', 'const T_Config_term c_Config_terms[c_Config_term_rows] = {\n']
    first, pos = [], 0
    for value in range(c_max):
        first.append(pos)
        name, clauses, _ = conds[value]
        if not clauses:
            continue
        out.append(f'    // {value} {name}\n')
        for clause in clauses:
            for i, t in enumerate(clause):
                out.append(f'    {{{t["op"]}, {t["neg"]}, {1 if i == 0 else 0}, {t["item"]}, {len(t["values"])}, '
                           f'{arr(t["values"])}, {arr(t["texts"], c_str, "nullptr")}}},\n')
                pos += 1
    first.append(pos)
    if pos == 0:
        out.append('    {e_term_true, 0, 1, 0, 0, {}, {}},\n')
    out.append('};\n\n')
    out.append(f'const u16_t c_Config_first_term[{c_max + 1}] = {{\n')
    for i in range(0, len(first), 12):
        out.append('    ' + ', '.join(str(x) for x in first[i:i + 12]) + ',\n')
    out.append('};\n\n')
    out.append('const S_delay_properties c_delay_properties[c_delay_rows] = {\n')
    for c, typ, _ in delay:
        out.append(f'    {{static_cast<E_Config_condition>({c}), static_cast<E_Hmi_Enum_id>({typ})}},\n')
    out.append('};\n\nconst S_action_if_cond_properties c_action_if_cond_properties[c_action_if_cond_rows] = {\n')
    for c, typ, _ in action:
        out.append(f'    {{static_cast<E_Config_condition>({c}), static_cast<E_Hmi_Enum_id>({typ})}},\n')
    out.append('};\n\nconst T_Config_clbr_pair c_Config_clbr_map[c_Config_clbr_rows] = {\n')
    for c, b, _ in clbr:
        out.append(f'    {{{c}, {b}}},\n')
    out.append('};\n')
    return ''.join(out)


def gen_program_sets_h(fam):
    u10 = fam['out10_universal']

    def lst(xs):
        return '{' + ', '.join(str(x) for x in xs) + '}'
    return ''.join([
        NOTE, '#pragma once\n\n#include "Basetypes_if.h"\n\n',
        '// Program types under which a program waits its delay, and under which it acts on a condition.\n',
        f'constexpr s16_t c_Config_delay_types[] = {lst(fam["delay_types"])};\n',
        f'constexpr s16_t c_Config_action_if_cond_types[] = {lst(fam["action_if_cond_types"])};\n',
        '// Output 10 takes these program types only while its function is the universal one.\n',
        f'constexpr s16_t c_Config_out10_function = {u10["function"]};\n',
        f'constexpr s16_t c_Config_out10_universal = {u10["universal"]};\n',
        f'constexpr s16_t c_Config_out10_delay_types[] = {lst(u10["delay_types"])};\n',
        f'constexpr s16_t c_Config_out10_action_if_cond_types[] = {lst(u10["action_if_cond_types"])};\n'])


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    data_dir, out_dir = argv[1], argv[2]
    try:
        conds, names, c_max, delay, action, u10, fam, clbr = build(data_dir)
    except (DataError, KeyError, ValueError) as e:
        print(f'config_tables: data error\n{e}', file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, 'Config_conditions_if.h'), gen_enum_h(names, c_max))
    write_if_changed(os.path.join(out_dir, 'Config_tables.h'), gen_tables_h(conds, c_max, delay, action, clbr))
    write_if_changed(os.path.join(out_dir, 'Config_program_sets.h'), gen_program_sets_h(fam))
    write_if_changed(os.path.join(out_dir, 'Config_tables.cpp'),
                     gen_tables_cpp(conds, c_max, delay, action, u10, fam, clbr))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
