#!/usr/bin/env python3
"""The item generator refuses broken data and names the offending row.

Runs tools/hmi_gen/gen.py on a copy of data/ that one case breaks at a time.
Argument: the build folder (unused; the data comes from the source tree)."""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GEN = os.path.join(ROOT, 'tools', 'hmi_gen', 'gen.py')


def read(path):
    with open(path, newline='', encoding='utf-8') as f:
        return list(csv.reader(f))


def write(path, rows):
    with open(path, 'w', newline='', encoding='utf-8') as f:
        csv.writer(f).writerows(rows)


def find(rows, col, value):
    return next(i for i, r in enumerate(rows) if r[col] == value)


def drop_row(d):
    rows = read(f'{d}/items.csv')
    del rows[find(rows, 1, '3001')]
    write(f'{d}/items.csv', rows)


def duplicate_name(d):
    rows = read(f'{d}/items.csv')
    rows[find(rows, 1, '3002')][2] = rows[find(rows, 1, '3001')][2]
    write(f'{d}/items.csv', rows)


def rename_given(d):
    rows = read(f'{d}/items.csv')
    rows[find(rows, 1, '1001')][2] = 'e_menu_renamed'
    write(f'{d}/items.csv', rows)


def move_given(d):
    # swap the names of two stated items: both pairs break
    rows = read(f'{d}/items.csv')
    a, b = find(rows, 1, '3001'), find(rows, 1, '3002')
    rows[a][2], rows[b][2] = rows[b][2], rows[a][2]
    write(f'{d}/items.csv', rows)


def swap_rows(d):
    rows = read(f'{d}/items.csv')
    a, b = find(rows, 1, '2001'), find(rows, 1, '2002')
    rows[a], rows[b] = rows[b], rows[a]
    write(f'{d}/items.csv', rows)


def kind_out_of_range(d):
    rows = read(f'{d}/items.csv')
    rows[find(rows, 1, '1005')][3] = '62'
    write(f'{d}/items.csv', rows)


def kind_exception_lost(d):
    rows = read(f'{d}/items.csv')
    rows[find(rows, 1, '11010')][3] = '37'
    write(f'{d}/items.csv', rows)


def long_name(d):
    rows = read(f'{d}/items.csv')
    rows[find(rows, 1, '1123')][2] = 'e_menu_' + 'x' * 43
    write(f'{d}/items.csv', rows)


def block_moved(d):
    rows = read(f'{d}/blocks.csv')
    rows[find(rows, 0, '9')][3] = '3944'
    write(f'{d}/blocks.csv', rows)


def overlap_undocumented(d):
    rows = read(f'{d}/facts.csv')
    del rows[find(rows, 1, 'overlaps')]
    write(f'{d}/facts.csv', rows)


def unbacked_given(d):
    rows = read(f'{d}/items.csv')
    r = next(r for r in rows if r[5] == 'placeholder')
    r[5] = 'given'
    write(f'{d}/items.csv', rows)


def kind_row_of_other_kind(d):
    write(f'{d}/num.csv', [['id', 'cond1'], ['3001', '5'], ['1001', '5']])


def registry_placeholder_but_value_row(d):
    rows = read(f'{d}/items.csv')
    r = rows[find(rows, 1, '3530')]
    r[2], r[5] = 'e_num_spare_3530', 'placeholder'
    write(f'{d}/items.csv', rows)


def value_row_placeholder_but_registry_named(d):
    rows = read(f'{d}/num_var.csv')
    r = rows[find(rows, 0, '4060')]
    r[rows[0].index('source')] = 'placeholder'
    write(f'{d}/num_var.csv', rows)


def choice_kinds_swapped(d):
    # the block's kind counts still hold; the selections of both rows no longer fit
    rows = read(f'{d}/items.csv')
    rows[find(rows, 1, '5067')][3], rows[find(rows, 1, '5001')][3] = '35', '36'
    write(f'{d}/items.csv', rows)


def type_options_without_name(d):
    rows = read(f'{d}/items.csv')
    r = next(r for r in rows if r[0] == '8' and r[1] == '7515')
    r[2], r[5] = 'e_enum_type_spare_7515', 'placeholder'
    write(f'{d}/items.csv', rows)


def named_type_without_options(d):
    # 7506 is an enumeration value too; the type row is the one that must agree
    rows = read(f'{d}/enum_types.csv')
    rows[find(rows, 0, '7506')][rows[0].index('source')] = 'placeholder'
    write(f'{d}/enum_types.csv', rows)


# (case, data change, text the error must hold: the row it names)
CASES = [
    ('missing row', drop_row, 'expected id 3001'),
    ('duplicate name', duplicate_name, 'duplicate name e_num_ph_setpoint'),
    ('changed given name', rename_given, 'stated e_menu_mode_of_operation = 1001'),
    ('given pair moved', move_given, 'stated e_num_ph_setpoint = 3001'),
    ('rows out of order', swap_rows, 'expected id 2001'),
    ('kind out of range', kind_out_of_range, 'kind 62 out of range'),
    ('stated kind lost', kind_exception_lost, 'kind is 37, stated 38'),
    ('name too long', long_name, 'longer than 49 bytes'),
    ('block index changed', block_moved, 'block 9: min_index 3944 does not find row 3943'),
    ('undocumented overlap', overlap_undocumented, 'identifier 7500 lies in blocks'),
    ('given without a fact', unbacked_given, 'marked given but no fact states it'),
    ('per-kind row of another kind', kind_row_of_other_kind, 'num.csv:3: 1001 is no item of the kinds (34,)'),
    ('registry placeholder with a value row', registry_placeholder_but_value_row,
     'num.csv:532: 3530 e_num_spare_3530 is placeholder in items.csv'),
    ('value row placeholder for a named item', value_row_placeholder_but_registry_named,
     'num_var.csv:62: 4060 e_num_hw_cal_t1_0 is given in items.csv'),
    ('choice kinds swapped', choice_kinds_swapped, 'enum_items.csv:69: 5067 e_enum_spare_5067 is single choice'),
    ('type options for a placeholder type', type_options_without_name,
     'enum_types.csv:17: 7515 e_enum_type_spare_7515 is placeholder in items.csv'),
    ('named type without options', named_type_without_options,
     'enum_types.csv:8: 7506 e_enum_type_output_buttons is authored in items.csv'),
]


def run(data, out):
    return subprocess.run([sys.executable, GEN, data, out], capture_output=True, text=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        good = run(os.path.join(ROOT, 'data'), os.path.join(tmp, 'out'))
        if good.returncode != 0:
            failures.append(f'the project data fails: {good.stderr}')
        for label, change, expect in CASES:
            d = os.path.join(tmp, label.replace(' ', '_'))
            shutil.copytree(os.path.join(ROOT, 'data'), d)
            change(d)
            r = run(d, os.path.join(d, 'out'))
            if r.returncode == 0:
                failures.append(f'{label}: generator accepted the data')
            elif expect not in r.stderr or not any(f'{n}.csv:' in r.stderr for n in ('items', 'blocks', 'facts', 'num')):
                failures.append(f'{label}: expected "{expect}" with a row position, got:\n{r.stderr[:600]}')
            elif os.path.exists(os.path.join(d, 'out', 'Hmi_Ids_if.h')):
                failures.append(f'{label}: output written despite the error')
    for f in failures:
        print('FAIL', f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
