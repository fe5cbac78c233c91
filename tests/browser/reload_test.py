#!/usr/bin/env python3
"""Reloading the panel's window while a pop-up is up shows the pop-up again: the window is not
answered inside its own frame, so nothing reloads for ever."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PH_SETPOINT_ROW = "3.3003"


class ReloadTest(harness.BrowserCase):

    def window_loads(self):
        """How many times the hotkey window was loaded since the browser began."""
        return sum(1 for url, _ in self.browser.statuses() if "cmd=" not in url and "sid=" not in url
                   and url.rstrip("/").endswith(str(self.stack.port)))

    def reload_and_settle(self):
        before = self.window_loads()
        self.driver.switch_to.default_content()
        self.driver.refresh()
        time.sleep(3)
        # One load of the window for the reload, not one after another.
        self.assertLessEqual(self.window_loads() - before, 2, "the window reloads again and again")

    def test_reload_on_value_popup(self):
        self.start_at_home()
        self.hotkey("menu")
        self.wait_kind("icon")
        self.click("button.icon", text="pH control")
        self.wait_kind("standard")
        self.click(".row.param .name", text="pH setpoint")
        self.wait_kind("input", "num")
        # The keypad answers an out-of-range entry itself; the server's pop-up comes from a set.
        with self.in_page() as d:
            d.execute_script("wui_core.set({[document.querySelector('form.input').dataset.id]: '9.00'});")
        self.wait_kind("popup")
        self.reload_and_settle()
        self.wait_kind("popup")
        with self.in_page() as d:
            self.assertIn("Value too large", d.page_source)
        self.click("button", text="OK")
        self.wait_page(lambda d: "popup" not in d.execute_script("return document.body.className"),
                       "the pop-up to close")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
