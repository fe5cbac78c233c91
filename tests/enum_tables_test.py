"""The enumeration generator refuses broken data: each case edits a copy of data/."""
import os
import shutil
import subprocess
import sys
import tempfile

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
GEN = os.path.join(SRC, 'tools', 'hmi_gen', 'enum_tables.py')

CASES = [
    ('type with 33 options', 'enum_types.csv', '7501,7001 7002,', '7501,' + ' '.join(str(7001 + i) for i in range(33)) + ','),
    ('default not an option', 'enum_items.csv', '5078,7512,1,1,0,0,,,7033,', '5078,7512,1,1,0,0,,,7001,'),
    ('single choice with two selections', 'enum_items.csv', '5078,7512,1,1,', '5078,7512,1,2,'),
    ('stated option order broken', 'enum_types.csv', '7512,7033 7032', '7512,7032 7033'),
    ('stated label text broken', 'labels.csv', '13506,Cancel', '13506,Abort'),
    ('placeholder value in an output list', 'items.csv', '7,7220,e_enum_val_out2,50,4,assigned',
     '7,7220,e_enum_val_spare_7220,50,4,placeholder'),
    ('operating status the dosing cannot set', 'enum_types.csv', '7642,7002 7007 7012 7014 7013 7302',
     '7642,7002 7007 7012 7014 7013'),
    ('remote access without LAN and web', 'enum_types.csv', '7509,7002 7268 7269,', '7509,7002 7268,'),
    ('access item that grants nothing', 'enum_items.csv', '5078,7512,1,1,0,0,,,7033,', '5078,7512,1,1,0,0,,5001,7033,'),
    ('stated unit on a placeholder', 'items.csv', '21,14002,e_unit_ph,52,0,authored',
     '21,14002,e_unit_spare_14002,52,0,placeholder'),
]


def run(data, out):
    return subprocess.run([sys.executable, GEN, data, out], capture_output=True, text=True)


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, 'data')
        shutil.copytree(os.path.join(SRC, 'data'), data)
        if run(data, os.path.join(tmp, 'out')).returncode != 0:
            print('FAIL: the data as committed does not generate')
            return 1
        for what, name, old, new in CASES:
            path = os.path.join(data, name)
            text = open(path, encoding='utf-8').read()
            if old not in text:
                print(f'FAIL {what}: fixture text not found')
                failed += 1
                continue
            open(path, 'w', encoding='utf-8').write(text.replace(old, new, 1))
            r = run(data, os.path.join(tmp, 'out'))
            open(path, 'w', encoding='utf-8').write(text)
            if r.returncode != 1:
                print(f'FAIL {what}: generator accepted it')
                failed += 1
    print('ok' if not failed else f'{failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
