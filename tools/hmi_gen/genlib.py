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
