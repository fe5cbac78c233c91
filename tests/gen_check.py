"""Helpers of the generator tests: run a generator on a copy of the data with one row changed,
and collect what it should have refused but did not."""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(gen, data_dir, out_dir):
    return subprocess.run([sys.executable, gen, data_dir, out_dir], capture_output=True, text=True, timeout=60)


def mutate(path, ident, changes):
    """Applies changes to the row of path whose id is ident; ident (column, value) keys the row
    by another column."""
    column, value = ident if isinstance(ident, tuple) else ('id', ident)
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
        fields = list(rows[0].keys())
    for r in rows:
        if r[column] == str(value):
            r.update(changes)
    with open(path, 'w', newline='', encoding='utf-8') as f:
        w = csv.DictWriter(f, fieldnames=fields)
        w.writeheader()
        w.writerows(rows)


def edit(path, change):
    """Applies change(rows) to the CSV file's rows (a list of dicts) and writes it back."""
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
        fields = list(rows[0].keys())
    rows = change(rows)
    with open(path, 'w', newline='', encoding='utf-8') as f:
        w = csv.DictWriter(f, fieldnames=fields, lineterminator='\n')
        w.writeheader()
        w.writerows(rows)


def fresh_data(tmp, files):
    """A copy of the named data files in tmp/data."""
    data = os.path.join(tmp, 'data')
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    for f in files:
        shutil.copy(os.path.join(SOURCE, 'data', f), data)
    return data


def refusals(gen, tmp, files, cases):
    """Failures of cases (label, file, id, changes, text expected in the error[, file the error
    names, when another file than the changed one is at fault]): each changed copy must fail
    with exit code 1, naming the file and the expected text."""
    failures = []
    out = os.path.join(tmp, 'out')
    good = run(gen, os.path.join(SOURCE, 'data'), out)
    if good.returncode != 0:
        failures.append(f'the data itself fails: {good.stderr}')
    for label, name, ident, changes, expect, *reported_in in cases:
        data = fresh_data(tmp, files)
        mutate(os.path.join(data, name), ident, changes)
        r = run(gen, data, out)
        where = reported_in[0] if reported_in else name
        if r.returncode != 1 or expect not in r.stderr or f'{where}:' not in r.stderr:
            failures.append(f'{label}: rc {r.returncode}, stderr {r.stderr.strip()[:300]}')
    return failures


def changes_refused(gen, cases):
    """Failures of cases (label, file, change(rows) -> rows, text expected in the error) run on
    copies of the whole data folder: each changed copy must fail naming the expected text."""
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'out')
        good = run(gen, os.path.join(SOURCE, 'data'), out)
        if good.returncode != 0:
            return [f'the real data fails:\n{good.stderr}']
        for label, name, change, expected in cases:
            work = os.path.join(tmp, 'case')
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(os.path.join(SOURCE, 'data'), work)
            edit(os.path.join(work, name), change)
            r = run(gen, work, out)
            if r.returncode == 0 or expected not in r.stderr:
                failures.append(f'{label}: rc {r.returncode}, wanted "{expected}" in\n{r.stderr[:2000]}')
    return failures
