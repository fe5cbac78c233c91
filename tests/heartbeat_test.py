#!/usr/bin/env python3
"""The program as the web server starts it keeps the watchdog's heartbeat under its board
root fresh every second, marks the start, and resets the boot counter through the stand-in."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wui_lighttpd_test as peer  # noqa: E402


class HeartbeatTest(peer.LighttpdTest):
    test_page_then_respawn_after_kill = None  # the web server's own test runs in its file

    def test_heartbeat_every_second(self):
        status, _ = peer.get(self.url, time.monotonic() + 30)
        self.assertEqual(status, 200)
        heartbeat = os.path.join(self.root, "var/run/hmi.wd")
        deadline = time.monotonic() + 10
        while not os.path.exists(heartbeat) and time.monotonic() < deadline:
            time.sleep(0.05)
        # Watch it for a few seconds: it is rewritten every second, never left older.
        seen = set()
        end = time.monotonic() + 4.5
        while time.monotonic() < end:
            st = os.stat(heartbeat)
            self.assertLess(time.time() - st.st_mtime, 2.0)
            seen.add(st.st_mtime_ns)
            time.sleep(0.1)
        self.assertGreaterEqual(len(seen), 4)
        with open(heartbeat) as f:
            self.assertEqual(f.read(), "ok")
        for marker in ("RUNNING", "hmi_running"):
            self.assertTrue(os.path.exists(os.path.join(self.root, "var/run", marker)), marker)
        with open(os.path.join(self.root, "var/log/calls.log")) as f:
            self.assertIn("startcount\t0", f.read().splitlines())


if __name__ == "__main__":
    if len(sys.argv) > 1:
        peer.BUILD = sys.argv.pop(1)
    unittest.main()
