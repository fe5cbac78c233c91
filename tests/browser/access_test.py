#!/usr/bin/env python3
"""Access codes on the panel: switched on through an enumeration (single choice) page, a
level-3 menu then asks for the code, a wrong code asks again, and the level-3 code opens it."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CODE_ACTIVE_ROW = "[id='35.5297.name']"
LEVEL_3_CODE = "6429"


class AccessTest(harness.BrowserCase):
    def to_icon(self, name):
        self.hotkey("home")
        self.wait_kind("home")
        self.hotkey("menu")
        self.wait_kind("icon")
        self.click("button.icon", text=name)

    def test_code_entry_opens_a_level_3_menu(self):
        self.start_at_home()
        # Without active codes every level is open: the service menu opens at once.
        self.to_icon("Service")
        self.wait_text("header h1", lambda t: t == "Service", "the service menu")

        # Codes on: a single choice on its enumeration page.
        self.to_icon("Users and access codes")
        self.wait_kind("standard")
        self.assertEqual(self.wait_text(CODE_ACTIVE_ROW, lambda t: t != "", "the code row"), "Inactive")
        self.click(".row.param .name", text="Code active")
        self.wait_kind("input", "enum")
        self.shoot("input-enum-1-code-active")
        self.click("button.option", text="Active")
        self.click("button.ok")
        self.wait_kind("standard")
        self.wait_text(CODE_ACTIVE_ROW, lambda t: t == "Active", "the code row to show Active")

        # Now the level-3 menu asks for the code first.
        self.to_icon("Service")
        self.wait_kind("access")
        self.shoot("access")
        # A wrong code: "Please try again", and its OK opens the code entry again.
        self.press("1111")
        self.click("button.ok")
        self.wait_kind("popup")
        with self.in_page() as d:
            self.assertIn("Please try again", d.page_source)
        self.click("button", text="OK")
        self.wait_kind("access")
        self.press(LEVEL_3_CODE)
        self.click("button.ok")
        self.wait_kind("standard")
        self.wait_text("header h1", lambda t: t == "Service", "the service menu after the code")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
