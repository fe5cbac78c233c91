#!/usr/bin/env python3
"""The real program on a board root of its own, stopped with SIGTERM or killed with SIGKILL
right after it acknowledged settings: every acknowledged value is on the card and comes back
with the next start."""
import os
import signal
import struct
import subprocess
import sys
import time
import unittest

import wui_fcgi_protocol_test as proto
import wui_json_attack_test as attack
import wui_lighttpd_test as wui

PANEL = "127.0.0.1"
PH_SETPOINT = 3001  # two decimals, 6.81 to 7.79 between its alarm levels


def stored(path, item):
    """The value of a numeric record in a settings file, None when the file has none."""
    with open(path, "rb") as f:
        data = f.read()
    for off in range(0, len(data) - 3, 4):
        rid, value = struct.unpack_from("<hh", data, off)
        if rid == item:
            return value
    return None


class SettingsKillTest(unittest.TestCase):
    setUp = proto.FcgiProtocolTest.setUp
    tearDown = proto.FcgiProtocolTest.tearDown
    request = proto.FcgiProtocolTest.request
    post = attack.JsonAttackTest.post

    def panel_post(self, sid, body):
        return self.post(PANEL, sid, body, server=PANEL)

    def acknowledged_sets(self, sid, values):
        """Sets the pH setpoint to each value; the last one the program acknowledged."""
        last = None
        for v in values:
            reply = self.panel_post(sid, {"set": {f"34.{PH_SETPOINT}.value": f"{v / 100:.2f}"}})
            self.assertEqual(reply["status"]["code"], 0, reply)
            if not reply["event"]["data"].startswith("7."):  # no pop-up: saved
                last = v
        return last

    def restart(self):
        subprocess.run([proto.CGI_FCGI, "-start", "-connect", self.socket,
                        os.path.join(self.root, "www/cgi-bin/wui-fcgi")], check=True, timeout=30)

    def stop(self, signo):
        pids = wui.program_pids(self.root)
        self.assertTrue(pids)
        for pid in pids:
            os.kill(pid, signo)
        deadline = time.monotonic() + 15
        while wui.program_pids(self.root):
            self.assertLess(time.monotonic(), deadline, "the program did not end")
            time.sleep(0.05)

    def check_rounds(self, signo):
        syscfg = os.path.join(self.root, "media/mmcp3/syscfg")
        for r in range(3):
            _, sid = self.request(PANEL, "agent=pc", server=PANEL)
            values = [681 + (37 * r + 11 * i) % 98 for i in range(12)]
            last = self.acknowledged_sets(sid, values)
            self.assertIsNotNone(last, "nothing acknowledged")
            self.stop(signo)
            for name in ("num.dat", "num.bak"):
                self.assertEqual(stored(os.path.join(syscfg, name), PH_SETPOINT), last, f"{name} round {r}")
            self.restart()
            _, sid = self.request(PANEL, "agent=pc", server=PANEL)
            poll = self.panel_post(sid, {"get": [f"34.{PH_SETPOINT}.value"]})
            self.assertEqual(poll["data"], {f"34.{PH_SETPOINT}.value": f"{last / 100:.2f}"}, f"round {r}")

    def events(self, event_id):
        """How many events of a type the event log file holds (a ring of 76-byte records)."""
        try:
            with open(os.path.join(self.root, "media/mmcp3/eventlog/eventlog.dat"), "rb") as f:
                data = f.read()
        except OSError:
            return 0
        count = 0
        for off in range(4, len(data) - 7, 76):
            _, marker, eid = struct.unpack_from("<HHi", data, off)
            count += marker == 0xAA55 and eid == event_id
        return count

    def test_lost_settings_are_reported(self):
        """Both number files damaged (one flipped bit each): factory values, an event, and the
        settings notice on the panel."""
        _, sid = self.request(PANEL, "agent=pc", server=PANEL)
        self.stop(signal.SIGTERM)
        for name in ("num.dat", "num.bak"):
            path = os.path.join(self.root, "media/mmcp3/syscfg", name)
            with open(path, "r+b") as f:
                data = bytearray(f.read())
                data[2] ^= 1
                f.seek(0)
                f.write(data)
        self.restart()
        _, sid = self.request(PANEL, "agent=pc", server=PANEL)
        deadline = time.monotonic() + 10
        while self.events(13056) < 1 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.events(13056), 1, "no event for the lost settings")
        # The panel's own start pop-ups come first; the notice follows them.
        seen = []
        deadline = time.monotonic() + 10
        while "7.12617.0" not in seen and time.monotonic() < deadline:
            seen.append(self.panel_post(sid, {"get": []})["event"]["data"])
            time.sleep(0.1)
        self.assertIn("7.12617.0", seen, sorted(set(seen)))

    def test_sigterm_right_after_acknowledged_sets(self):
        self.check_rounds(signal.SIGTERM)

    def test_sigkill_right_after_acknowledged_sets(self):
        self.check_rounds(signal.SIGKILL)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        wui.BUILD = sys.argv.pop(1)
        proto.wui.BUILD = wui.BUILD
    unittest.main()
