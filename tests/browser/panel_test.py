#!/usr/bin/env python3
"""The touch panel's path in a real browser: the home page with the simulator's values, a value
that follows the pool model without a reload, and a setting changed through the menus and the
input page's keypad, kept in the number store and the event log."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import records  # noqa: E402
from harness import wait_for  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PH_BOX = "[id='34.4001.value']"
REDOX_BOX = "[id='34.4022.value']"
PH_SETPOINT = 3001
PH_SETPOINT_ROW = "[id='34.3001.value']"


def pool(stack, name):
    """A quantity of the simulator's pool model as its status line gives it ("ph", "mv", ...)."""
    fields = dict(f.split("=", 1) for f in stack.sim("pool")[-1].split()[2:])
    return float(fields[name])


class PanelTest(harness.BrowserCase):
    def num_store(self, item):
        return records.read_num(self.stack.path("media/mmcp3/syscfg/num.dat"), item)

    def test_home_page_shows_the_pool_and_follows_it(self):
        self.open_window()
        self.wait_kind("home")
        ph = float(self.wait_text(PH_BOX, lambda t: t != "", "the pH box's value"))
        self.assertAlmostEqual(ph, pool(self.stack, "ph"), delta=0.05)
        redox = float(self.wait_text(REDOX_BOX, lambda t: t != "", "the redox box's value"))
        self.assertAlmostEqual(redox, pool(self.stack, "mv"), delta=10)
        # At the panel's size every add-on box shows its whole label (the remote sessions and
        # the portal state among them), not a cut-off one.
        with self.in_page() as d:
            labels = d.execute_script(
                "return [...document.querySelectorAll('.box.addon .name')]"
                ".map(e => [e.textContent, e.scrollWidth, e.clientWidth, e.scrollHeight, e.clientHeight])")
        self.assertTrue(any("LAN" in text for text, *_ in labels), labels)
        for text, scroll_w, client_w, scroll_h, client_h in labels:
            with self.subTest(label=text):
                self.assertLessEqual(scroll_w, client_w)
                self.assertLessEqual(scroll_h, client_h)
        self.shoot("home")

        # The water changes: the box follows by its polls, without a reload.
        page = self.page_url()
        with self.in_page() as d:
            d.execute_script("document.body.dataset.unreloaded = '1'")
        self.stack.sim("pool ph 7.60")
        self.wait_text(PH_BOX, lambda t: abs(float(t or 0) - 7.60) <= 0.05, "the pH box to follow the pool")
        with self.in_page() as d:
            self.assertEqual(d.execute_script("return document.body.dataset.unreloaded"), "1")
        self.assertEqual(self.page_url(), page)
        self.stack.sim("pool ph 7.20")

    def test_setting_changed_through_the_menus(self):
        self.start_at_home()
        self.hotkey("menu")
        self.wait_kind("icon")
        self.shoot("icon-menu")
        self.click("button.icon", text="pH control")
        self.wait_kind("standard")
        self.wait_text("header .page", lambda t: t == "1/2", "page 1 of the pH control menu")
        self.shoot("standard-menu")

        # Paging: to the second page and back.
        self.click("nav.navigation button", text="Next")
        self.wait_text("header .page", lambda t: t == "2/2", "page 2 of the pH control menu")
        self.click("nav.navigation button", text="Previous")
        self.wait_text("header .page", lambda t: t == "1/2", "page 1 again")

        before = self.num_store(PH_SETPOINT)
        self.assertEqual(before, 720)
        self.click(".row.param .name", text="pH setpoint")
        self.wait_kind("input", "num")
        self.shoot("input-num")
        self.press("7.35")
        self.click("button.ok")
        self.wait_kind("standard")
        self.wait_text(PH_SETPOINT_ROW, lambda t: t == "7.35", "the setpoint row to show 7.35")
        wait_for("the number store to hold 7.35", lambda: self.num_store(PH_SETPOINT) == 735)
        log = self.stack.path("media/mmcp3/eventlog/eventlog.dat")
        wait_for("the event log to have the change",
                 lambda: (PH_SETPOINT, 735, 720) in records.value_changes(log))

    def test_value_out_of_range_names_its_limit_and_keeps_the_entry(self):
        self.start_at_home()
        self.hotkey("menu")
        self.wait_kind("icon")
        self.click("button.icon", text="pH control")
        self.wait_kind("standard")
        value = self.wait_text(PH_SETPOINT_ROW, lambda t: t != "", "the setpoint row")
        self.click(".row.param .name", text="pH setpoint")
        self.wait_kind("input", "num")
        # Above 8.50 and below 6.50 the keypad's pop-up names the limit; OK, Enter or Escape
        # close it and the keypad still shows what was typed.
        cases = [("9", "Value too large", "at most 8.50 pH", "click"),
                 ("9", "Value too large", "at most 8.50 pH", "Enter"),
                 ("5", "Value too small", "at least 6.50 pH", "Escape")]
        for typed, head, limit, close in cases:
            with self.subTest(typed=typed, close=close):
                self.click("button.key.clear")
                self.press(typed)
                self.click("button.ok")
                self.wait_text(".notice header", lambda t, h=head: t == h, f"the notice {head!r}")
                self.assertIn(limit, self.text_of(".notice p.text"))
                if typed == "9" and close == "click":
                    self.shoot("input-num-limit")
                if close == "click":
                    self.click(".notice button.ok")
                else:
                    with self.in_page() as d:
                        d.switch_to.active_element.send_keys(Keys.ENTER if close == "Enter" else Keys.ESCAPE)
                self.wait_page(lambda d: not d.find_elements(By.CSS_SELECTOR, ".notice"), "the notice to close")
                self.wait_kind("input", "num")
                self.assertEqual(self.text_of(".entry output.display"), typed)
        self.click(".buttons .abort")
        self.wait_kind("standard")
        self.assertEqual(self.wait_text(PH_SETPOINT_ROW, lambda t: t != "", "the setpoint row"), value)

    def test_value_the_server_refuses_gives_its_popup(self):
        self.start_at_home()
        self.hotkey("menu")
        self.wait_kind("icon")
        self.click("button.icon", text="pH control")
        self.wait_kind("standard")
        value = self.wait_text(PH_SETPOINT_ROW, lambda t: t != "", "the setpoint row")
        # A value past the keypad (a request of its own) still meets the server's check; its
        # pop-up closes with a click, Enter or Escape.
        for close in ("click", "Enter", "Escape"):
            with self.subTest(close=close):
                self.click(".row.param .name", text="pH setpoint")
                self.wait_kind("input", "num")
                with self.in_page() as d:
                    d.execute_script("wui_core.set({[document.querySelector('form.input').dataset.id]: '9.00'});")
                self.wait_kind("popup")
                with self.in_page() as d:
                    self.assertIn("Value too large", d.page_source)
                if close == "click":
                    self.shoot("popup")
                    self.click("button", text="OK")
                else:
                    with self.in_page() as d:
                        d.find_element(By.TAG_NAME, "body").send_keys(Keys.ENTER if close == "Enter" else Keys.ESCAPE)
                self.wait_page(lambda d: "popup" not in d.execute_script("return document.body.className"),
                               "the pop-up to close")
                self.wait_kind("standard")
        self.assertEqual(self.wait_text(PH_SETPOINT_ROW, lambda t: t != "", "the setpoint row"), value)

if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
