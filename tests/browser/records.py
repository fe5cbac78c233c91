"""Reading the board root's record files as the tests check them: the number store and the
event log."""
import struct

EVENT_RECORD = 76
EVENT_SLOTS = 500
EVENT_MARKER = 0xAA55
EVENT_VALUE_CHANGED = 13006


def read_num(path, item):
    """Value of a numeric parameter in a number store file (records of id and value), or None."""
    with open(path, "rb") as f:
        data = f.read()
    for off in range(0, len(data) - 3, 4):
        rid, value = struct.unpack_from("<hh", data, off)
        if rid == item:
            return value
    return None


def events(path):
    """The stored events of the event log file: (event id, the record's 68 data bytes)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return []
    found = []
    for k in range(EVENT_SLOTS):
        off = 4 + EVENT_RECORD * k
        if off + EVENT_RECORD > len(data):
            break
        _, marker, event_id = struct.unpack_from("<HHi", data, off)
        if marker == EVENT_MARKER:
            found.append((event_id, data[off + 8:off + EVENT_RECORD]))
    return found


def value_changes(path):
    """(item, new value, old value) of every stored "value changed" event."""
    changes = []
    for event_id, body in events(path):
        if event_id == EVENT_VALUE_CHANGED:
            item, = struct.unpack_from("<h", body, 14)
            new, old = struct.unpack_from("<hh", body, 24)
            changes.append((item, new, old))
    return changes
