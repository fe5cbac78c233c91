#!/usr/bin/env python3
"""The clock in every page's headline is the controller's: after the panel sets the time on the
date and time page, the headline's time and date polled over HTTP read what was set, not the
host's clock."""
import datetime
import json
import os
import re
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CLOCK = ["40.0.now", "41.0.now"]


class PageClockTest(unittest.TestCase):
    def setUp(self):
        self.stack = harness.Stack().start()
        self.addCleanup(self.stack.stop)
        with urllib.request.urlopen(self.stack.url, timeout=10) as r:
            self.sid = re.search(r'data-sid="([A-Za-z0-9]{32})"', r.read().decode()).group(1)

    def page(self, target):
        with urllib.request.urlopen(f"{self.stack.url}?sid={self.sid}&cmd={target}", timeout=10) as r:
            return r.read().decode()

    def post(self, body):
        request = urllib.request.Request(f"{self.stack.url}?sid={self.sid}", data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as r:
            return json.loads(r.read())

    def headline(self):
        """The headline's time and date; a poll answers only what changed since the last one."""
        self.shown.update(self.post({"get": CLOCK}).get("data", {}))
        return self.shown.get(CLOCK[0]), self.shown.get(CLOCK[1])

    def set_on_page(self, page, key, value):
        self.page("1.1105.0")
        self.page(page)
        reply = self.post({"set": {key: value}})
        self.assertEqual(reply.get("status", {}).get("code", 0), 0, reply)

    def test_headline_reads_the_controller_clock(self):
        # A time and a date the host's clock is far from, whatever its zone.
        host = datetime.datetime.now()
        hour = (host.hour + 12) % 24
        year = host.year - 3
        self.shown = {}
        self.set_on_page("28.9501.0", "41.9501.value", f"15.06.{year}")
        self.set_on_page("27.8501.0", "40.8501.value", f"{hour:02d}:00")
        want_time = re.compile(rf"^{hour:02d}:0[0-2]$")
        harness.wait_for("the headline to show the time set",
                         lambda: (lambda t, d: t and want_time.match(t) and d == f"15.06.{year}")(*self.headline()),
                         timeout=10, step=0.2)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
