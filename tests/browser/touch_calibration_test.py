#!/usr/bin/env python3
"""The touch calibration on the panel's page: the cross stands on each of the six targets in
turn, the panel's raw touches come through the touch device's stand-in, and at the end the
calibration file is written, the display programs restarted and the page left; a check touch
far off the first one shows the error pop-up."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import wait_for  # noqa: E402

PAGE = "33.20001.0"
TARGETS = [(50, 50), (750, 50), (750, 430), (50, 430), (50, 50), (750, 430)]


def raw_of(x, y):
    """The raw panel coordinates of a screen point: the panel's own scale and offset."""
    return 300 + 4 * (x - 50), 500 + 6 * (y - 50)


class TouchCalibrationTest(harness.BrowserCase):
    def press(self, x, y):
        fd = os.open(self.stack.path("dev/input/event0.raw"), os.O_WRONLY | os.O_NONBLOCK)
        try:
            os.write(fd, f"{x} {y} 120\n{x + 1} {y} 120\n{x} {y} 0\n".encode())
        finally:
            os.close(fd)

    def cross(self):
        with self.in_page() as d:
            return d.execute_script(
                "const c = document.querySelector('.cross'); if (!c) return null;"
                "const r = c.getBoundingClientRect(); return [Math.round(r.left + r.width / 2),"
                " Math.round(r.top + r.height / 2)];")

    def wait_cross(self, target):
        self.wait_page(lambda d: self.cross() == list(target), f"the cross at {target}")

    def frame_width(self):
        self.driver.switch_to.default_content()
        return self.driver.execute_script("return document.querySelector('iframe.page').getBoundingClientRect().width")

    def calls(self):
        path = self.stack.path("var/log/calls.log")
        return open(path).read().splitlines() if os.path.exists(path) else []

    def open_calibration(self):
        self.start_at_home()
        self.open_page(PAGE)
        self.wait_kind("input", "tscalib")

    def test_six_touches_calibrate_the_panel(self):
        calibration = self.stack.path("etc/pointercal")
        if os.path.exists(calibration):
            os.unlink(calibration)
        self.open_calibration()
        self.assertEqual(self.frame_width(), self.driver.execute_script("return window.innerWidth"),
                         "the page has the whole screen, the corners' targets on it")
        self.shoot("touch-calibration")
        for target in TARGETS:
            self.wait_cross(target)
            self.press(*raw_of(*target))
        wait_for("the calibration file", lambda: os.path.exists(calibration))
        self.wait_page(lambda d: not d.execute_script("return document.body.classList.contains('tscalib')"),
                       "the page left after the calibration")
        self.assertLess(self.frame_width(), self.driver.execute_script("return window.innerWidth"),
                        "the hotkeys are back")
        with open(calibration, "rb") as f:
            numbers = f.read().rstrip(b"\0").split()
        self.assertEqual(len(numbers), 7)
        self.assertEqual(numbers[6], b"65536")
        calls = self.calls()
        self.assertIn("x-server.sh\trestart", calls)
        self.assertIn("web-browser.sh\trestart", calls)

    def test_a_check_far_off_shows_the_error(self):
        self.open_calibration()
        for target in TARGETS[:4]:
            self.wait_cross(target)
            self.press(*raw_of(*target))
        self.wait_cross(TARGETS[4])
        x, y = raw_of(*TARGETS[4])
        self.press(x + 400, y)
        self.wait_kind("popup")
        with self.in_page() as d:
            self.assertIn("Touch calibration failed", d.find_element("tag name", "body").text)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
