"""Helpers shared by the table generators."""
import os


def write_if_changed(path, text):
    """Writes text to path through a temporary file, leaving an unchanged file untouched so
    that the build does not recompile what did not change."""
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)


def c_string(text):
    """text as a C string literal: UTF-8, with quotes, backslashes and every byte outside
    printable ASCII escaped in octal, so no text can end the literal or break the line."""
    out = []
    for b in text.encode('utf-8'):
        c = chr(b)
        if c in '"\\':
            out.append('\\' + c)
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append(f'\\{b:03o}')
    return '"' + ''.join(out) + '"'
