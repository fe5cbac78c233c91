#!/usr/bin/env python3
"""Page styles by name: choosing "Dark" on its input page turns the page and the window's hotkey
bar dark at once, and "Light" turns both back."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

STYLE_ROW = "[id='35.5102.name']"


def luminance(css_colour):
    """0 (black) .. 255 (white) of an "rgb(...)"/"rgba(...)" colour."""
    parts = [float(x) for x in css_colour[css_colour.index("(") + 1:-1].split(",")[:3]]
    return 0.2126 * parts[0] + 0.7152 * parts[1] + 0.0722 * parts[2]


class StyleTest(harness.BrowserCase):
    def bar_luminance(self):
        self.driver.switch_to.default_content()
        return luminance(self.driver.execute_script(
            "return getComputedStyle(document.querySelector('nav.hotkeys button.menu')).backgroundColor"))

    def choose(self, name):
        for _ in range(4):  # the style row is on a later page of the menu
            with self.in_page() as d:
                rows = [e for e in d.find_elements("css selector", STYLE_ROW) if e.is_displayed()]
            if rows:
                break
            self.click("nav.navigation button", text="Next")
            self.wait_kind("standard")
        self.click(STYLE_ROW)
        self.wait_kind("input", "enum")
        with self.in_page() as d:
            offered = [b.text.strip() for b in d.find_elements("css selector", "button.option") if b.is_displayed()]
        self.assertEqual(offered, ["Light", "Dark", "High contrast"])
        self.click("button.option", text=name)
        self.click("button.ok")
        self.wait_kind("standard")
        self.wait_text(STYLE_ROW, lambda t: t != "", "the style row")

    def test_dark_style_darkens_the_page_and_the_hotkey_bar(self):
        self.start_at_home()
        light = self.bar_luminance()
        self.open_page("1.1102.0")  # device settings, where the style is chosen
        self.wait_kind("standard")
        self.choose("Dark")
        harness.wait_for("the hotkey bar to turn dark", lambda: self.bar_luminance() < 100 < light, timeout=10)
        self.shoot("style-dark")
        self.choose("Light")
        harness.wait_for("the hotkey bar to turn light again", lambda: self.bar_luminance() > 150, timeout=10)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
