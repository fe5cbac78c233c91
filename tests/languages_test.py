"""The generator offers only languages whose shown texts are complete: offering one that lacks a
text fails the data's build, and the rule looks only at texts a user can see."""
import csv
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_check import SOURCE, changes_refused  # noqa: E402

sys.path.insert(0, os.path.join(SOURCE, 'tools', 'hmi_gen'))
import languages  # noqa: E402

GEN = os.path.join(SOURCE, 'tools', 'hmi_gen', 'enum_tables.py')


def offer(value, column=None):
    def change(rows):
        for r in rows:
            if r['value'] == value:
                r['offered'] = 'yes'
                if column is not None:
                    r['column'] = column
        return rows
    return change


def swap_first_two(rows):
    rows[0], rows[1] = rows[1], rows[0]
    return rows


def english_not_offered(rows):
    rows[0]['offered'] = 'no'
    return rows


REFUSED = [
    ('German offered with its texts missing', 'languages.csv', offer('7032'), 'Deutsch is offered but'),
    ('a language with no column offered', 'languages.csv', offer('7034'), 'has no texts of its own'),
    ('rows out of the type order', 'languages.csv', swap_first_two, 'options of type 7512 in order'),
    ('English not offered', 'languages.csv', english_not_offered, 'English, the first option'),
]


def write(path, header, rows):
    with open(path, 'w', newline='', encoding='utf-8') as f:
        w = csv.writer(f, lineterminator='\n')
        w.writerow(header)
        w.writerows(rows)


def completeness_failures():
    """A small data set: what counts as a shown text missing its German twin."""
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        write(os.path.join(tmp, 'items.csv'), ['block', 'id', 'name', 'kind', 'class', 'source'],
              [[1, 10, 'e_a', 34, 1, 'given'], [1, 11, 'e_spare_11', 34, 1, 'placeholder']])
        cases = [
            ('complete', [[10, 'Flow', 'Durchfluss', '<p>Flow.</p>', '<p>Durchfluss.</p>']], 0),
            ('a name without German', [[10, 'Flow', '', '', '']], 1),
            ('a help page without German', [[10, 'Flow', 'Durchfluss', '<p>Flow.</p>', '']], 1),
            ('a placeholder is never shown', [[11, 'Spare', '', 'x', '']], 0),
            ('no English text: nothing shown', [[10, '', '', '', '']], 0),
        ]
        for label, rows, want in cases:
            write(os.path.join(tmp, 'num.csv'), ['id', 'name_en', 'name_de', 'help_en', 'help_de'], rows)
            count, _ = languages.missing_texts(tmp, 'de')
            if count != want:
                failures.append(f'{label}: {count} missing, wanted {want}')
        # A file with English texts and no German column at all lacks them too.
        os.remove(os.path.join(tmp, 'num.csv'))
        write(os.path.join(tmp, 'box.csv'), ['id', 'name_en'], [[10, 'pH']])
        count, first = languages.missing_texts(tmp, 'de')
        if count != 1 or 'column' not in first[0]:
            failures.append(f'a file without a German column: {count} {first}')
    return failures


def main():
    failures = changes_refused(GEN, REFUSED) + completeness_failures()
    for f in failures:
        print('FAIL', f)
    print('ok' if not failures else f'{len(failures)} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
