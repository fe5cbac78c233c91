"""The languages a user may choose, from data/languages.csv.

One row per option of the language type (7512) in its order: the language's column suffix in
the text files ("en", "de"; empty: no texts of its own) and whether it is offered. A page in a
language that lacks some texts mixes in English, so a language is offered only when every text a
user can see has its own: every column named `en` or `*_en` of every data file, on every row that
is no placeholder and has an English text, needs the language's twin column filled. The check
fails, naming file, line and column, when an offered language lacks a text. Standard library only.
"""
import csv
import os

LANGUAGE_TYPE = 7512
SOURCES = ('given', 'authored')


class LanguageError(Exception):
    pass


def _read(path):
    with open(path, newline='', encoding='utf-8') as f:
        r = csv.DictReader(f)
        return r.fieldnames or [], [(f'{os.path.basename(path)}:{r.line_num}', row) for row in r]


def _placeholders(data_dir):
    _, rows = _read(os.path.join(data_dir, 'items.csv'))
    return {r['id'] for _, r in rows if r['source'] == 'placeholder'}


def _twin(column, suffix):
    return suffix if column == 'en' else column[:-2] + suffix


def missing_texts(data_dir, suffix, limit=20):
    """(count, first lines) of the shown texts that have no text in the language `suffix`."""
    spare = _placeholders(data_dir)
    count, first = 0, []
    for name in sorted(os.listdir(data_dir)):
        if not name.endswith('.csv'):
            continue
        fields, rows = _read(os.path.join(data_dir, name))
        english = [c for c in fields if c == 'en' or c.endswith('_en')]
        for where, r in rows:
            if r.get('id') in spare:
                continue
            for c in english:
                if not (r.get(c) or '').strip():
                    continue
                twin = _twin(c, suffix)
                if not (r.get(twin) or '').strip():
                    count += 1
                    if len(first) < limit:
                        first.append(f'{where}: {c} has no {twin}' + ('' if twin in fields else ' column'))
    return count, first


def load(data_dir, options):
    """The offered mask (bit i: option i of the language type) after checking languages.csv
    against the type's option list and every offered language's texts."""
    err = []
    _, rows = _read(os.path.join(data_dir, 'languages.csv'))
    values = []
    mask = 0
    for i, (where, r) in enumerate(rows):
        values.append(int(r['value']))
        if r['offered'] not in ('yes', 'no'):
            err.append(f'{where}: offered "{r["offered"]}" is neither yes nor no')
        if r['source'] not in SOURCES:
            err.append(f'{where}: source "{r["source"]}" unknown')
        if r['offered'] != 'yes':
            continue
        mask |= 1 << i
        if r['column'] == 'en':
            continue
        if not r['column']:
            err.append(f'{where}: {r["name"]} is offered but has no texts of its own')
            continue
        count, first = missing_texts(data_dir, r['column'])
        if count:
            err.append(f'{where}: {r["name"]} is offered but {count} shown texts lack it, first:')
            err.extend('    ' + line for line in first)
    if values != options:
        err.append(f'languages.csv: the rows must be the options of type {LANGUAGE_TYPE} in order')
    if not mask & 1 or rows and rows[0][1]['column'] != 'en':
        err.append('languages.csv: English, the first option, must be offered: every text has it')
    if err:
        raise LanguageError('\n'.join(err))
    return mask
