#!/usr/bin/env python3
"""Generates the standard menu table from data/menus.csv and data/menu_rows.csv.

Usage: menu_tables.py DATA_DIR OUT_DIR [--report]

Inputs:
  menus.csv        one row per menu 1000..1629: conditions (names, '!' negates, at most 5),
                   levels 0-5 and access 0/1 per channel (local, LAN, web), pop-up, level and
                   access items, up to 4 function buttons, the program-type item of a program
                   page, names and help text.
  menu_rows.csv    the rows of every menu in page order (menu, item, source); a `pending` row
                   names by number an item that is still a placeholder and is left out until
                   the item data makes it real.
  menu_entries.csv how a menu is reached other than as a row of another menu: an icon grid
                   (with the controller types whose root grid leads there), a sequence, a
                   function button, a menu it stands in for, a hot key or a home-screen box,
                   or another reason (pop-up-like windows, start-up pages, framing rows).
  menu_unshown.csv the settings no menu shows, each with its reason.
  menu_facts.csv   what the product description states about the table (levels, access,
                   pop-ups, level and access items, program types, counts).

Writes Hmi_Standard_Menu_tables.h / .cpp. Every broken check fails the run naming the row: rows
that name placeholders or unknown items, a menu that lists itself, a broken fact, a menu that no
root reaches on any controller type, a setting that sits in no reachable menu and is not listed as
unshown, and a menu that hides behind a setting only it shows.
--report prints the reachability and coverage figures instead of writing.
"""
import csv
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import config_tables  # noqa: E402
from genlib import c_string, write_if_changed  # noqa: E402

FIRST, LAST = 1000, 1629
ROWS = LAST - FIRST + 1
MAX_ITEMS, MAX_FUNCTIONS, MAX_CONDITIONS = 60, 4, 5
LANGUAGES = 17
NAME_WIDTH, HELP_WIDTH = 100, 1500
USER_LEVEL_0 = 7205
NO_ITEM = -32768
NEGATE = 0x8000
SOURCES = ('given', 'authored', 'placeholder')
# Kinds whose parameters a user sets in a menu.
SETTABLE_KINDS = {34, 35, 36, 37, 38, 40, 41, 42, 43, 60}
# Kinds that may stand in a menu's rows.
ROW_KINDS = {1, 2, 5, 6, 7, 8, 10, 11, 23, 24, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 53,
             54, 58, 60, 61}
# Controller types that have a root grid (the table of root menus by type).
MODEL_TYPES = (7124, 7125, 7126, 7127, 7128, 7130, 7131, 7132, 7370, 7371, 7373, 7472)
MARKER_SUFFIXES = ('_min', '_max', '_template', '_invalid', '_min_1', '_max_1', '_min_2', '_max_2')


class DataError(Exception):
    pass


def read_csv(path):
    with open(path, newline='', encoding='utf-8') as f:
        reader = csv.DictReader(f)
        for r in reader:
            yield reader.line_num, r


class Model:
    def __init__(self, data_dir):
        self.data_dir = data_dir
        self.errors = []
        self.items = {}  # id -> row
        self.by_name = {}
        for line, r in read_csv(os.path.join(data_dir, 'items.csv')):
            ident = int(r['id'])
            row = {'id': ident, 'name': r['name'], 'kind': int(r['kind']), 'class': int(r['class']),
                   'source': r['source'].strip()}
            self.items.setdefault(ident, row)
            self.by_name[r['name']] = row
        conds, names, _, _, _, _, _, _ = config_tables.build(data_dir)
        self.cond_value = names
        # The enumeration items each condition reads.
        self.cond_items = {}
        for value, (name, clauses, _) in conds.items():
            self.cond_items[name] = {t['item'] for clause in clauses or [] for t in clause
                                     if t['op'] == 'e_term_enum'}
        self.cond_rules = {}
        for line, r in read_csv(os.path.join(data_dir, 'conditions.csv')):
            self.cond_rules[r['name']] = r['rule']

    def err(self, where, text):
        self.errors.append(f'{where}: {text}')

    def item(self, where, name, kinds=None, what='item'):
        """The item row of a symbolic name, or None (and an error)."""
        row = self.by_name.get(name)
        if row is None:
            self.err(where, f'{what} "{name}" is not an identifier')
            return None
        if row['source'] == 'placeholder':
            self.err(where, f'{what} "{name}" is a placeholder')
        if kinds is not None and row['kind'] not in kinds:
            self.err(where, f'{what} "{name}" has kind {row["kind"]}, expected one of {sorted(kinds)}')
        return row


def type_possible(rule, ctype):
    """Whether a condition rule can hold for a controller type: True, False or None (decided by
    other settings). Only the type tests and constant terms are judged."""
    if rule is None:
        return None
    results = []
    for clause in rule.split('|'):
        value = True
        for term in clause.split('&'):
            words = term.split()
            if not words:
                continue
            if words[0] == 'T' and len(words) >= 3:
                # "~V" is a value stated never to occur: it matches no controller type.
                inside = ctype in [int(v) for v in words[2:] if not v.startswith('~')]
                t = inside if words[1] == 'in' else not inside
            elif words == ['false']:
                t = False
            elif words == ['true']:
                t = True
            else:
                t = None
            if t is False:
                value = False
                break
            if t is None and value is True:
                value = None
        results.append(value)
    if True in results:
        return True
    if all(r is False for r in results):
        return False
    return None


def parse_levels(where, m, r, prefix, lo, hi):
    out = []
    for ch in ('local', 'lan', 'web'):
        text = r.get(f'{prefix}_{ch}', '')
        try:
            v = int(text)
        except ValueError:
            m.err(where, f'{prefix}_{ch} "{text}" is not a number')
            v = lo
        if not lo <= v <= hi:
            m.err(where, f'{prefix}_{ch} {v} outside {lo}..{hi}')
        out.append(v)
    return out


def load(data_dir):
    m = Model(data_dir)
    menus = {}
    for line, r in read_csv(os.path.join(data_dir, 'menus.csv')):
        where = f'menus.csv:{line}'
        try:
            ident = int(r['id'])
        except ValueError:
            m.err(where, f'id "{r["id"]}" is not a number')
            continue
        if ident in menus:
            m.err(where, f'menu {ident} given twice')
        item = m.items.get(ident)
        if not FIRST <= ident <= LAST or item is None:
            m.err(where, f'{ident} is not a menu identifier')
            continue
        if item['name'] != r['name']:
            m.err(where, f'{ident} is {item["name"]}, not {r["name"]}')
        menu = {'id': ident, 'name': r['name'], 'where': where, 'source': r['source'].strip(), 'rows': [],
                'placeholder': item['source'] == 'placeholder'}
        if menu['source'] not in SOURCES:
            m.err(where, f'source "{menu["source"]}" is none of {SOURCES}')
        conds = []
        for word in r['conditions'].split():
            neg = word.startswith('!')
            name = word.lstrip('!')
            if name not in m.cond_value or name == 'e_c_max':
                m.err(where, f'"{name}" is not a condition')
                continue
            conds.append((name, neg))
        if len(conds) > MAX_CONDITIONS:
            m.err(where, f'{len(conds)} conditions, at most {MAX_CONDITIONS}')
        menu['conditions'] = conds
        menu['levels'] = parse_levels(where, m, r, 'level', 0, 5)
        menu['access'] = parse_levels(where, m, r, 'access', 0, 1)
        for col, stem in (('popup', 'e_popup_'), ('level_item', 'e_enum_'), ('access_item', 'e_enum_')):
            name = r[col].strip()
            menu[col] = None
            if name:
                row = m.item(where, name, what=col)
                if row and not name.startswith(stem):
                    m.err(where, f'{col} "{name}" is not an item of {stem}*')
                menu[col] = row['id'] if row else None
        # By number: the program-type rows of later programs are still placeholders in the item data.
        menu['program_type'] = None
        if r['program_type'].strip():
            try:
                ptype = int(r['program_type'])
            except ValueError:
                ptype = 0
            if not (5000 <= ptype <= 5997 or 21998 <= ptype <= 22328) or ptype not in m.items:
                m.err(where, f'program_type "{r["program_type"]}" is not an enumeration item')
            menu['program_type'] = ptype
        funcs = []
        for name in r['functions'].split():
            row = m.item(where, name, kinds={23, 54, 58}, what='function')
            if row:
                funcs.append(row['id'])
        if len(funcs) > MAX_FUNCTIONS:
            m.err(where, f'{len(funcs)} function buttons, at most {MAX_FUNCTIONS}')
        menu['functions'] = funcs
        menu['texts'] = {0: r['name_en']}
        if r.get('name_de'):
            menu['texts'][1] = r['name_de']
        menu['help'] = r['help_en']
        if not menu['placeholder'] and not r['name_en'].strip():
            m.err(where, f'{r["name"]} has no English name')
        for lang, text in menu['texts'].items():
            if len(text.encode('utf-8')) >= NAME_WIDTH:
                m.err(where, f'name in language {lang} longer than {NAME_WIDTH - 1} bytes')
        if len(menu['help'].encode('utf-8')) >= HELP_WIDTH:
            m.err(where, f'help text longer than {HELP_WIDTH - 1} bytes')
        if menu['placeholder'] and (conds != [('e_c_none', True)] or r['name_en']):
            m.err(where, f'placeholder {ident} keeps the never-true condition "!e_c_none" and no name')
        menus[ident] = menu
    missing = [i for i in range(FIRST, LAST + 1) if i not in menus]
    if missing:
        m.err('menus.csv', f'no row for the menus {missing[:12]}{" ..." if len(missing) > 12 else ""}')

    for line, r in read_csv(os.path.join(data_dir, 'menu_rows.csv')):
        where = f'menu_rows.csv:{line}'
        menu_row = m.by_name.get(r['menu'])
        if menu_row is None or menu_row['id'] not in menus:
            m.err(where, f'"{r["menu"]}" is not a standard menu')
            continue
        menu = menus[menu_row['id']]
        source = r['source'].strip()
        if source not in ('given', 'authored', 'pending'):
            m.err(where, f'source "{r["source"]}" is none of given, authored, pending')
        if source == 'pending':
            # A row whose item is still a placeholder, named by number: left out until the item
            # data gives it a row, then shown in its place.
            try:
                pending = m.items.get(int(r['item']))
            except ValueError:
                pending = None
            if pending is None:
                m.err(where, f'pending row "{r["item"]}" is not an identifier number')
                continue
            if pending['source'] == 'placeholder':
                continue
            r = dict(r, item=pending['name'])
        row = m.item(where, r['item'], kinds=ROW_KINDS)
        if row is None:
            continue
        if row['id'] == menu['id']:
            m.err(where, f'{menu["name"]} lists itself')
        if row['id'] in menu['rows']:
            m.err(where, f'{menu["name"]} lists {r["item"]} twice')
        menu['rows'].append(row['id'])
        if len(menu['rows']) == MAX_ITEMS + 1:
            m.err(where, f'{menu["name"]} has more than {MAX_ITEMS} rows')
    return m, menus


def load_entries(m, menus):
    entries = []
    for line, r in read_csv(os.path.join(m.data_dir, 'menu_entries.csv')):
        where = f'menu_entries.csv:{line}'
        row = m.by_name.get(r['menu'])
        if row is None or row['id'] not in menus:
            m.err(where, f'"{r["menu"]}" is not a standard menu')
            continue
        via = r['via'].strip()
        kind = None
        if via.startswith('e_'):
            v = m.item(where, via, what='entry')
            if v is None:
                continue
            kind = {1: 'menu', 2: 'icon', 24: 'sequence', 23: 'function', 54: 'function', 58: 'function'}.get(v['kind'])
            if kind is None:
                kind = 'other'
            via_id = v['id']
        elif via in ('popup', 'start', 'home', 'framing', 'unused', 'session'):
            # popup, start, framing, unused: pages no navigation reaches, each with its reason;
            # session (hot keys) and home (home-screen boxes): roots of the tree like the grids.
            kind, via_id = via, None
        else:
            m.err(where, f'via "{via}" is neither an identifier nor a known reason')
            continue
        types = r['types'].split()
        if types == ['all']:
            types = list(MODEL_TYPES)
        else:
            try:
                types = [int(t) for t in types]
            except ValueError:
                m.err(where, f'types "{r["types"]}" are not controller types')
                types = []
        if kind == 'icon' and not types:
            m.err(where, 'an icon entry names the controller types of its grid')
        if kind in ('session', 'home') and not types:
            types = list(MODEL_TYPES)
        if kind not in ('icon', 'sequence', 'function', 'menu') and not r['note'].strip():
            m.err(where, f'entry "{via}" needs its reason in the note')
        entries.append({'menu': row['id'], 'kind': kind, 'via': via_id, 'types': types, 'where': where})
    return entries


def menu_possible(m, menu, ctype):
    """Whether the menu's conditions can hold on a device of the controller type."""
    for name, neg in menu['conditions']:
        v = type_possible(m.cond_rules.get(name), ctype)
        if v is None:
            continue
        if v != (not neg):
            return False
    return True


def read_twins(data_dir):
    """The chlorine menus' bromine twins: a bromine device shows the twin's texts for the page."""
    twins = {}
    for line, r in read_csv(os.path.join(data_dir, 'clbr_map.csv')):
        c, b = int(r['chlorine']), int(r['bromine'])
        if FIRST <= c <= LAST:
            twins[c] = b
    return twins


# Roots of the tree: the icon grids, and the pages the session opens by a hot key or a home box.
ROOT_KINDS = ('icon', 'session', 'home')


def reachable(m, menus, entries):
    """Menu ids reachable for at least one controller type, and per menu the types."""
    by_via = {}
    for e in entries:
        if e['kind'] in ('sequence', 'function', 'menu'):
            by_via.setdefault(e['via'], []).append(e['menu'])
    for c, b in read_twins(m.data_dir).items():
        by_via.setdefault(c, []).append(b)
    reached = {}
    for ctype in MODEL_TYPES:
        todo = [e['menu'] for e in entries if e['kind'] in ROOT_KINDS and ctype in e['types']]
        seen = set()
        while todo:
            ident = todo.pop()
            menu = menus.get(ident)
            if ident in seen or menu is None or not menu_possible(m, menu, ctype):
                continue
            seen.add(ident)
            todo.extend(by_via.get(ident, []))
            for row in menu['rows']:
                if row in menus:
                    todo.append(row)
                todo.extend(by_via.get(row, []))
            for f in menu['functions']:
                todo.extend(by_via.get(f, []))
        for ident in seen:
            reached.setdefault(ident, []).append(ctype)
    return reached


def check_traps(m, menus, entries):
    """A menu whose conditions read a setting that only the menu itself, or pages reached only
    through it, show: once the setting hides the menu, nothing brings it back."""
    roots = [e['menu'] for e in entries if e['kind'] in ROOT_KINDS]
    by_via = {}
    for e in entries:
        if e['kind'] in ('sequence', 'function', 'menu'):
            by_via.setdefault(e['via'], []).append(e['menu'])

    def reach(skip):
        seen, todo = set(), [r for r in roots if r != skip]
        while todo:
            ident = todo.pop()
            if ident in seen or ident == skip or ident not in menus:
                continue
            seen.add(ident)
            nxt = list(menus[ident]['rows']) + by_via.get(ident, [])
            for row in menus[ident]['rows'] + menus[ident]['functions']:
                nxt.extend(by_via.get(row, []))
            todo.extend(nxt)
        return seen

    for menu in menus.values():
        items = set()
        for name, _ in menu['conditions']:
            items |= m.cond_items.get(name, set())
        if not items:
            continue
        others = reach(menu['id'])
        for item in sorted(items):
            showing = [i for i, x in menus.items() if item in x['rows']]
            if showing and not any(i in others for i in showing):
                m.err(menu['where'], f'{menu["name"]} hides behind {m.items[item]["name"]}, which only it '
                      'and the pages behind it show')


def check_tree(m, menus, entries, strict):
    """Reachability and coverage; returns (unreachable, uncovered) for the report."""
    reached = reachable(m, menus, entries)
    excused = {e['menu'] for e in entries if e['kind'] in ('popup', 'start', 'framing', 'unused')}
    unreachable = [i for i in sorted(menus) if i not in reached and i not in excused and not menus[i]['placeholder']]
    shown = set()
    for ident in reached:
        shown.update(menus[ident]['rows'])
    unshown = {}
    for line, r in read_csv(os.path.join(m.data_dir, 'menu_unshown.csv')):
        where = f'menu_unshown.csv:{line}'
        row = m.item(where, r['item'])
        if row is None:
            continue
        if not r['reason'].strip():
            m.err(where, f'{r["item"]} is listed without a reason')
        if row['id'] in shown:
            m.err(where, f'{r["item"]} is listed as unshown but sits in a reachable menu')
        unshown[row['id']] = r['reason']
    uncovered = []
    for ident, row in sorted(m.items.items()):
        if row['class'] != 1 or row['kind'] not in SETTABLE_KINDS or row['source'] == 'placeholder':
            continue
        if row['name'].endswith(MARKER_SUFFIXES):
            continue
        if ident not in shown and ident not in unshown:
            uncovered.append(ident)
    if strict:
        for ident in unreachable:
            m.err(menus[ident]['where'], f'{menus[ident]["name"]} is reachable from no root or icon menu')
        for ident in uncovered:
            m.err('menu_rows.csv', f'setting {ident} {m.items[ident]["name"]} sits in no reachable menu '
                  'and is not listed in menu_unshown.csv')
    return reached, unreachable, uncovered


def check_facts(m, menus):
    for line, r in read_csv(os.path.join(m.data_dir, 'menu_facts.csv')):
        where = f'menu_facts.csv:{line}'
        subject, field, value = r['subject'], r['field'], r['value']
        if subject == 'all':
            rows = [menus[i] for i in sorted(menus)]
            if field == 'count_level_0':
                got = sum(1 for x in rows if x['levels'] == [0, 0, 0])
            elif field == 'count_level_2_local_3_web':
                got = sum(1 for x in rows if x['levels'][0] == 2 and x['levels'][2] == 3)
            elif field == 'count_open':
                got = sum(1 for x in rows if x['access'] == [1, 1, 1])
            else:
                m.err(where, f'unknown count "{field}"')
                continue
            if got != int(value):
                m.err(where, f'{field} is {got}, stated {value}')
            continue
        row = m.by_name.get(subject)
        if row is None or row['id'] not in menus:
            m.err(where, f'"{subject}" is not a standard menu')
            continue
        menu = menus[row['id']]
        if field in ('level', 'access'):
            want = [int(v) for v in value.split()]
            got = menu['levels' if field == 'level' else 'access']
            if field == 'level' and len(want) == 1:
                ok = all(g == want[0] for g in got)
            else:
                ok = got == want
            if not ok:
                m.err(where, f'{subject} {field} is {got}, stated {value}')
        elif field == 'program_type':
            if menu['program_type'] != int(value):
                m.err(where, f'{subject} program_type is {menu["program_type"]}, stated {value}')
        elif field in ('popup', 'level_item', 'access_item'):
            want = m.by_name.get(value)
            if want is None or menu[field] != want['id']:
                m.err(where, f'{subject} {field} is {menu[field]}, stated {value}')
        else:
            m.err(where, f'unknown field "{field}"')
    # A program page lists its own program-type item.
    for menu in menus.values():
        ptype = menu['program_type']
        if ptype is not None and m.items[ptype]['source'] != 'placeholder' and ptype not in menu['rows']:
            m.err(menu['where'], f'{menu["name"]} does not list its program-type item')


def build(data_dir, strict=True):
    m, menus = load(data_dir)
    entries = load_entries(m, menus)
    check_facts(m, menus)
    tree = check_tree(m, menus, entries, strict)
    if strict:
        check_traps(m, menus, entries)
    if m.errors:
        raise DataError('\n'.join(m.errors))
    return m, menus, tree


NOTE = '// Generated by tools/hmi_gen/menu_tables.py from data/menus.csv and data/menu_rows.csv. Do not edit.\n'


def gen_h():
    return ''.join([
        NOTE, '#pragma once\n\n#include "Config_if.h"\n#include "Hmi_if.h"\n\n',
        f'constexpr u16_t c_Standard_Menu_rows = {ROWS};\n',
        f'constexpr u16_t c_Standard_Menu_items = {MAX_ITEMS};\n',
        f'constexpr u16_t c_Standard_Menu_functions = {MAX_FUNCTIONS};\n\n',
        'typedef struct T_Standard_Menu_properties {\n',
        '    E_Hmi_item_type type;\n    E_Hmi_param_class class_;\n    T_Config_condition_set condition_set;\n',
        '    E_Hmi_Enum_value_id user_level[3];\n    boolean_t access[3];\n    T_Hmi_item_id popup;\n',
        '    T_Hmi_item_id user_level_enum_item;\n    T_Hmi_item_id access_enum_item;\n',
        f'    T_Hmi_item_id item_id[{MAX_ITEMS}];\n    T_Hmi_item_id function_id[{MAX_FUNCTIONS}];\n',
        '} T_Standard_Menu_properties;\n\n',
        '// Row = menu id - 1000.\n',
        f'extern const T_Standard_Menu_properties c_Standard_Menu[{ROWS}];\n',
        '// The program-type enumeration of a program page, e_no_item on other pages.\n',
        f'extern const T_Hmi_item_id c_Standard_Menu_program_type[{ROWS}];\n',
        '// Names and help texts per row and language: pointers into one string pool.\n',
        f'extern const c8_t* const c_Standard_Menu_name[{ROWS}][{LANGUAGES}];\n',
        f'extern const c8_t* const c_Standard_Menu_help[{ROWS}][{LANGUAGES}];\n',
        '\n// Which menus show each item: (item, menu) pairs ordered by item, then menu, for the\n',
        '// rule that a setting needs the level of every menu carrying it.\n',
        'typedef struct T_Standard_Menu_carrier {\n    T_Hmi_item_id item;\n    T_Hmi_item_id menu;\n',
        '} T_Standard_Menu_carrier;\n',
        'extern const T_Standard_Menu_carrier c_Standard_Menu_carriers[];\n',
        'extern const u16_t c_Standard_Menu_carrier_count;\n',
    ])


def gen_cpp(m, menus):
    pool, offsets = [], {}

    def intern(text):
        if text not in offsets:
            offsets[text] = sum(len(t.encode('utf-8')) + 1 for t in pool)
            pool.append(text)
        return offsets[text]

    def arr(xs, n, fill=str(NO_ITEM)):
        xs = [str(x) for x in xs] + [fill] * (n - len(xs))
        return '{' + ', '.join(xs) + '}'

    rows, names, helps, ptypes = [], [], [], []
    for ident in range(FIRST, LAST + 1):
        menu = menus[ident]
        conds = [m.cond_value[n] | (NEGATE if neg else 0) for n, neg in menu['conditions']]
        levels = ', '.join(f'static_cast<E_Hmi_Enum_value_id>({USER_LEVEL_0 + v})' for v in menu['levels'])
        access = ', '.join('TRUE' if a else 'FALSE' for a in menu['access'])
        opt = lambda v: str(v if v is not None else NO_ITEM)  # noqa: E731
        rows.append(f'    {{e_item_type_standard_menu, e_param_class_no_parameter, {arr(conds, MAX_CONDITIONS, "0")}, '
                    f'{{{levels}}}, {{{access}}}, {opt(menu["popup"])}, {opt(menu["level_item"])}, '
                    f'{opt(menu["access_item"])}, {arr(menu["rows"], MAX_ITEMS)}, '
                    f'{arr(menu["functions"], MAX_FUNCTIONS)}}},  // {ident} {menu["name"]}\n')
        ptypes.append(opt(menu['program_type']))
        english = menu['texts'].get(0, '')
        names.append('{' + ', '.join(f'p + {intern(menu["texts"].get(lang, english))}' for lang in range(LANGUAGES))
                     + '}')
        h = intern(menu['help'])
        helps.append('{' + ', '.join(f'p + {h}' for _ in range(LANGUAGES)) + '}')
    out = [NOTE, '#include "Hmi_Standard_Menu_tables.h"\n\nnamespace {\n', 'constexpr c8_t p[] =\n']
    for text in pool:
        out.append(f'    {c_string(text)} "\\0"\n')
    out.append('    ;\n}  // namespace\n\n')
    out.append(f'const T_Standard_Menu_properties c_Standard_Menu[{ROWS}] = {{\n')
    out.extend(rows)
    out.append('};\n\n')
    out.append(f'const T_Hmi_item_id c_Standard_Menu_program_type[{ROWS}] = {{{", ".join(ptypes)}}};\n\n')
    out.append(f'const c8_t* const c_Standard_Menu_name[{ROWS}][{LANGUAGES}] = {{\n')
    out.extend(f'    {n},\n' for n in names)
    out.append('};\n\n')
    out.append(f'const c8_t* const c_Standard_Menu_help[{ROWS}][{LANGUAGES}] = {{\n')
    out.extend(f'    {h},\n' for h in helps)
    out.append('};\n\n')
    pairs = sorted({(item, ident) for ident, menu in menus.items() if not menu['placeholder']
                    for item in menu['rows']})
    out.append('const T_Standard_Menu_carrier c_Standard_Menu_carriers[] = {\n')
    out.extend(f'    {{{item}, {ident}}},\n' for item, ident in pairs)
    out.append('};\n')
    out.append(f'const u16_t c_Standard_Menu_carrier_count = {len(pairs)};\n')
    return ''.join(out)


def main(argv):
    report = '--report' in argv
    args = [a for a in argv[1:] if a != '--report']
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    data_dir, out_dir = args
    try:
        m, menus, (reached, unreachable, uncovered) = build(data_dir, strict=not report)
    except (DataError, config_tables.DataError, KeyError, ValueError) as e:
        print(f'menu_tables: data error\n{e}', file=sys.stderr)
        return 1
    if report:
        print(f'menus reachable: {len(reached)}; unreachable: {len(unreachable)}; settings in no menu: {len(uncovered)}')
        for i in unreachable:
            print(f'  unreachable {i} {menus[i]["name"]}')
        for i in uncovered:
            print(f'  unshown {i} {m.items[i]["name"]}')
        return 0
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, 'Hmi_Standard_Menu_tables.h'), gen_h())
    write_if_changed(os.path.join(out_dir, 'Hmi_Standard_Menu_tables.cpp'), gen_cpp(m, menus))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
