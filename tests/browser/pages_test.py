#!/usr/bin/env python3
"""Every page kind in the window of the panel: it renders without a script error, every style
sheet, script and image it names loads, and a screenshot of it at the panel's and a desktop's
size goes into the build folder's screenshots/ for review."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# (screenshot name, page, classes of its body)
PAGES = [
    ("home", "3.16909.0", ["menu", "home"]),
    ("icon", "2.17001.0", ["menu", "icon"]),
    ("icon-addons", "2.17009.0", ["menu", "icon"]),
    ("standard-paged", "1.1003.0", ["menu", "standard"]),
    ("standard-date-time", "1.1105.0", ["menu", "standard"]),
    ("standard-messages", "1.1097.0", ["menu", "standard"]),
    ("standard-buttons", "1.1356.0", ["menu", "standard"]),
    ("standard-opmode", "1.1001.0", ["menu", "standard"]),
    ("standard-users", "1.1174.0", ["menu", "standard"]),
    ("input-num", "25.3001.0", ["input", "num"]),
    ("input-enum-1", "26.5017.0", ["input", "enum"]),
    ("input-enum-x", "26.5046.0", ["input", "enum"]),
    ("input-time-hm", "27.8502.0", ["input", "time"]),
    ("input-date", "28.9505.0", ["input", "date"]),
    ("input-phone", "29.11501.0", ["input"]),
    ("input-code", "30.8001.0", ["input"]),
    ("input-text", "31.10504.0", ["input"]),
    ("input-ipv4", "32.10537.0", ["input"]),
    ("help", "5.3001.0", ["menu"]),
    ("eventlog", "4.17601.0", ["menu"]),
    ("sequence", "24.12003.0", ["menu"]),
    ("html", "6.17201.0", ["menu"]),
    ("access", "8.17501.0", ["menu", "access"]),
]


class PagesTest(harness.BrowserCase):
    def test_every_page_kind(self):
        self.open_window()
        with self.subTest(page="window"):
            self.check_loads("window", frame=False)
        for name, target, classes in PAGES:
            with self.subTest(page=name):
                since = self.browser.mark()
                self.show_frame(target)
                self.wait_kind(*classes)
                self.shoot(name)
                self.check_loads(name)
                problems = self.browser.problems(since)
                self.assertFalse(problems, "\n".join(problems))
        # Each page's problems are its own subtest's.
        self.since = self.browser.mark()

    def check_loads(self, name, frame=True):
        failed = [f"{status} {url}" for url, status in self.page_resources(frame) if status != 200]
        self.assertFalse(failed, f"{name} names resources that do not load:\n" + "\n".join(failed))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
