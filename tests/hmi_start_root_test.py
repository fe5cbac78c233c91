#!/usr/bin/env python3
"""The library start in a board root behind a real lighttpd: the configuration-set script runs
before the stores load, the normal-operation marker of the run before is removed and written
anew once the datalog is ready, the datalog's databases survive a crash, and the settings
migration runs at the start after an update and at no later start."""
import os
import signal
import subprocess
import struct
import sys
import time
import unittest

import wui_lighttpd_test as wui

PREVIOUS_VERSION = 3370
SLOPE = 3579


def read_num(path, item):
    """Value of a numeric parameter in a number store file (records of id and value)."""
    with open(path, "rb") as f:
        data = f.read()
    for off in range(0, len(data) - 3, 4):
        rid, value = struct.unpack_from("<hh", data, off)
        if rid == item:
            return value
    raise AssertionError(f"{item} not in {path}")


def patch_num(path, values):
    """Changes records as an older version's file, which carries no checksum seal."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        if len(data) % 4 == 3:
            del data[-3:]
        for off in range(0, len(data) - 3, 4):
            rid, _ = struct.unpack_from("<hh", data, off)
            if rid in values:
                struct.pack_into("<hh", data, off, rid, values[rid])
        f.seek(0)
        f.write(data)
        f.truncate()


def power_on_events(path):
    """Stored events of type power on in the event log file (ring of 76-byte records)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return 0
    count = 0
    for k in range(500):
        off = 4 + 76 * k
        if off + 8 > len(data):
            break
        _, marker, event_id = struct.unpack_from("<HHi", data, off)
        count += marker == 0xAA55 and event_id == 13001
    return count


class HmiStartTest(wui.LighttpdTest):
    def prepare_root(self):
        self.syscfg = os.path.join(self.root, "media/mmcp3/syscfg")
        # The update script notes whether the number store had been written when it ran.
        script = os.path.join(self.root, "usr/local/sbin/syscfg_update.sh")
        with open(script, "w") as f:
            f.write('#!/bin/sh\n[ -e "$CORVANTA_ROOT/media/mmcp3/syscfg/num.dat" ] '
                    '&& echo after >> "$CORVANTA_ROOT/var/log/update.log" '
                    '|| echo before >> "$CORVANTA_ROOT/var/log/update.log"\n')
        os.chmod(script, 0o755)
        self.write_stale_marker()

    def write_stale_marker(self):
        with open(os.path.join(self.root, "var/run/normal_op"), "w") as f:
            f.write("stale")

    def wait_normal_op(self):
        """The datalog writes the marker once its databases are prepared."""
        marker = os.path.join(self.root, "var/run/normal_op")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                with open(marker) as f:
                    if f.read() == "ok":
                        return
            except OSError:
                pass
            time.sleep(0.1)
        self.fail("normal_op not written")

    def rrd_last(self, path):
        out = subprocess.run(["rrdtool", "last", os.path.join(self.root, path)], capture_output=True,
                             text=True, timeout=10)
        self.assertEqual(out.returncode, 0, out.stderr)
        return int(out.stdout)

    def start(self):
        """Waits until the program answers: Hmi_init is done before it takes requests."""
        status, _ = wui.get(self.url, time.monotonic() + 60)
        self.assertEqual(status, 200)

    def restart(self):
        pids = wui.program_pids(self.root)
        self.assertEqual(len(pids), 1, pids)
        os.kill(pids[0], signal.SIGKILL)
        deadline = time.monotonic() + 10
        while wui.program_pids(self.root) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.start()

    def num(self, item):
        return [read_num(os.path.join(self.syscfg, name), item) for name in ("num.dat", "num.bak")]

    # The parent's own test is run by its own file.
    test_page_then_respawn_after_kill = None

    def test_start_order_and_migration_once(self):
        self.start()
        with open(os.path.join(self.root, "var/log/update.log")) as f:
            self.assertEqual(f.read().split(), ["before"])
        self.wait_normal_op()
        # The datalog's databases, as an independent reader sees them.
        card = {ch: self.rrd_last(f"media/mmcp3/db/db_v{ch}.rrd") for ch in (4001, 4008, 4022, 4033, 4077)}
        for ch in card:
            self.rrd_last(f"media/mmcp3/db/db_p{ch}.bak")
        ram = self.rrd_last("tmp/db/db_v4001.tmp")
        # The event log is saved by a thread of its own: give it a moment.
        log = os.path.join(self.root, "media/mmcp3/eventlog/eventlog.dat")
        deadline = time.monotonic() + 10
        while power_on_events(log) < 1 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(power_on_events(log), 1)
        # A new card holds the running version: nothing to migrate.
        self.assertEqual(self.num(PREVIOUS_VERSION), [785, 785])
        default_slope = self.num(SLOPE)

        # The card of an older version: migrated at the next start.
        for name in ("num.dat", "num.bak"):
            patch_num(os.path.join(self.syscfg, name), {PREVIOUS_VERSION: 700, SLOPE: 500})
        self.write_stale_marker()
        self.restart()
        self.assertEqual(self.num(PREVIOUS_VERSION), [785, 785])
        self.assertEqual(self.num(SLOPE), [5000, 5000])
        # After the crash: the marker anew, and the same databases with their history.
        self.wait_normal_op()
        self.assertEqual({ch: self.rrd_last(f"media/mmcp3/db/db_v{ch}.rrd") for ch in card}, card)
        self.assertGreaterEqual(self.rrd_last("tmp/db/db_v4001.tmp"), ram)

        # A later start migrates nothing: a slope set back stays as it is.
        for name in ("num.dat", "num.bak"):
            patch_num(os.path.join(self.syscfg, name), {SLOPE: 500})
        self.restart()
        self.assertEqual(self.num(SLOPE), [500, 500])
        self.assertNotEqual(default_slope, [500, 500])


if __name__ == "__main__":
    if len(sys.argv) > 1:
        wui.BUILD = sys.argv.pop(1)
    unittest.main()
