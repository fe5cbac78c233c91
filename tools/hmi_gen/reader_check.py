"""What the code in src/ tests the enumeration items against.

Finds, in every C++ source under src/, the places where an enumeration item's value is compared
with an option value: `f(e_enum_item) == e_enum_val_x` (or `!=`, either side), and a local that
holds the item's value (`v = f(e_enum_item)` or `f(e_enum_item, &v)`) compared or switched on
later in the same function. A reader that tests a value the item's type does not offer never sees
it, so the generator fails naming the source line. Standard library only.
"""
import os
import re

ITEM = r'e_enum_(?!val_|type_)\w+'
VAL = r'e_enum_val_\w+'
# The item read directly in the comparison.
CALL = rf'[\w:.>-]+\s*\(\s*({ITEM})\s*(?:,[^()]*)?\)'
DIRECT = [re.compile(rf'{CALL}\s*(?:==|!=)\s*({VAL})\b'),
          re.compile(rf'\b({VAL})\s*(?:==|!=)\s*{CALL}'),
          # Helpers that answer whether the item holds (or has selected) the value.
          re.compile(rf'\b(?:reads|setting_is|has_option|Hmi_Enum_check_value_id)\s*\(\s*({ITEM})\s*,\s*({VAL})\b')]
# A local given the item's value.
HOLD = [re.compile(rf'\b(\w+)\s*=\s*{CALL}\s*;'),
        re.compile(rf'\(\s*({ITEM})\s*,\s*&(\w+)\s*\)')]
# How far (lines) a local's value is followed: one function's worth.
SPAN = 40


def _locals_tests(lines, k, var, item, found, where):
    cmp_ = re.compile(rf'\b{re.escape(var)}\s*(?:==|!=)\s*({VAL})\b|\b({VAL})\s*(?:==|!=)\s*{re.escape(var)}\b')
    sw = re.compile(rf'\bswitch\s*\(\s*{re.escape(var)}\s*\)')
    in_switch = False
    for j in range(k, min(len(lines), k + SPAN)):
        line = lines[j]
        if j > k and (re.search(rf'\b{re.escape(var)}\s*=[^=]', line) or line.startswith('}')):
            break
        for m in cmp_.finditer(line):
            found.append((item, m.group(1) or m.group(2), f'{where}:{j + 1}'))
        if sw.search(line):
            in_switch = True
        if in_switch:
            for m in re.finditer(rf'\bcase\s+({VAL})\s*:', line):
                found.append((item, m.group(1), f'{where}:{j + 1}'))


def scan(src_dir):
    """(item name, value name, file:line) for every comparison found."""
    found = []
    for root, _, files in os.walk(src_dir):
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(root, name)
            where = os.path.relpath(path, os.path.dirname(src_dir))
            with open(path, encoding='utf-8', errors='replace') as f:
                lines = f.read().split('\n')
            for k, line in enumerate(lines):
                for d in (DIRECT[0], DIRECT[2]):
                    for m in d.finditer(line):
                        found.append((m.group(1), m.group(2), f'{where}:{k + 1}'))
                for m in DIRECT[1].finditer(line):
                    found.append((m.group(2), m.group(1), f'{where}:{k + 1}'))
                for m in HOLD[0].finditer(line):
                    _locals_tests(lines, k, m.group(1), m.group(2), found, where)
                for m in HOLD[1].finditer(line):
                    _locals_tests(lines, k, m.group(2), m.group(1), found, where)
    return found
