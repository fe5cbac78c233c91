"""The text generators refuse broken data: each case edits a copy of data/."""
import os
import shutil
import subprocess
import sys
import tempfile

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
TEXTS = os.path.join(SRC, 'tools', 'hmi_gen', 'item_texts.py')
ENUM = os.path.join(SRC, 'tools', 'hmi_gen', 'enum_tables.py')

CASES = [
    # what, generator, file, text, replacement
    ('a button more than stated', TEXTS, 'message.csv', '2001,,none,7,', '2001,,ok,7,'),
    ('unknown button', TEXTS, 'message.csv', '2054,e_c_ph,quit,', '2054,e_c_ph,press,'),
    ('module out of range', TEXTS, 'message.csv', '2001,,none,7,', '2001,,none,33,'),
    ('shown message without text', TEXTS, 'message.csv', '2001,,none,7,Collective Alarm,', '2001,,none,7,,'),
    ('message text too long', TEXTS, 'message.csv', 'Collective Alarm,', 'x' * 100 + ','),
    ('condition that is no condition', TEXTS, 'message.csv', '2054,e_c_ph,', '2054,c_ph,'),
    ('message row missing', TEXTS, 'message.csv', '2229,,none,2,Invalid item,,\n', ''),
    ('shown enumeration item without name', TEXTS, 'enum_names.csv', '5052,Mode,,<p>Output 1 mode.</p>,authored\n', ''),
    ('name for a non-enumeration item', TEXTS, 'enum_names.csv', '5052,Mode,', '3001,Mode,'),
    ('unknown role', TEXTS, 'enum_item_roles.csv', '5141,program_condition,', '5141,program,'),
    ('operating mode naming a number item', TEXTS, 'opmode.csv', '17802,e_c_out1_active,5052,', '17802,e_c_out1_active,3001,'),
    ('option of a shown item without name', TEXTS, 'enum_value_names.csv', '7007,Auto,', '7007,,'),
    ('option named twice', ENUM, 'enum_value_names.csv', '7007,Auto,', '7001,Auto,'),
    ('icon of an unnamed value', ENUM, 'enum_icons.csv', '7010,bg1.png,', '7137,bg1.png,'),
    ('icon file name too long', ENUM, 'enum_icons.csv', '7010,bg1.png,', '7010,' + 'b' * 50 + '.png,'),
]


def run(gen, data, out):
    return subprocess.run([sys.executable, gen, data, out], capture_output=True, text=True)


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        data, out = os.path.join(tmp, 'data'), os.path.join(tmp, 'out')
        shutil.copytree(os.path.join(SRC, 'data'), data)
        for gen in (TEXTS, ENUM):
            if run(gen, data, out).returncode != 0:
                print(f'FAIL: the data as committed does not generate with {os.path.basename(gen)}')
                return 1
        for what, gen, name, old, new in CASES:
            path = os.path.join(data, name)
            with open(path, encoding='utf-8', newline='') as f:
                text = f.read()
            if old not in text:
                print(f'FAIL {what}: fixture text not found')
                failed += 1
                continue
            with open(path, 'w', encoding='utf-8', newline='') as f:
                f.write(text.replace(old, new, 1))
            r = run(gen, data, out)
            with open(path, 'w', encoding='utf-8', newline='') as f:
                f.write(text)
            if r.returncode != 1:
                print(f'FAIL {what}: generator accepted it')
                failed += 1
    print('ok' if not failed else f'{failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
