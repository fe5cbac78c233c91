#!/usr/bin/env python3
"""The choice and clock inputs on the panel: an enumeration of several choices, a button set
on its row, a time and a date, each kept as its row shows it."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CLOCK_TIMER_MENU = "1.1198.0"
DAYS_ROW = "[id='36.5046.name']"
ON_TIME_ROW = "[id='40.8502.value']"
PUMP_MENU = "1.1356.0"
PUMP_ROW = "[id='60.5427.name']"
PUMP_SAFETY_MENU = "1.1246.0"
PUMP_SETTINGS_MENU = "1.1247.0"
PUMP_CURRENT_OUTPUT = "Current output"
SERVICE_MENU = "1.1097.0"
CALIBRATION_DATE_ROW = "[id='41.9505.value']"


class ChoicesTest(harness.BrowserCase):
    def setUp(self):
        super().setUp()
        self.start_at_home()

    def menu(self, target):
        self.open_page(target)
        self.wait_kind("standard")

    def test_enumeration_of_several_choices(self):
        self.menu(CLOCK_TIMER_MENU)
        self.assertEqual(self.wait_text(DAYS_ROW, lambda t: t != "", "the days row"), "Off")
        self.click(".row.param .name", text="Output 1 day of week 1")
        self.wait_kind("input", "enum")
        self.click("button.option", text="Monday")
        self.click("button.option", text="Wednesday")
        # Each option shows a check box, ticked on the chosen ones: the look of "several".
        with self.in_page() as d:
            boxes = d.execute_script(
                "return Array.from(document.querySelectorAll('.options .option:not([hidden])'), b =>"
                " [b.textContent.trim(), getComputedStyle(b, '::before').content]);")
        self.assertEqual(dict(boxes)["Monday"], '"\u2713"')
        self.assertEqual(dict(boxes)["Wednesday"], '"\u2713"')
        self.assertEqual(dict(boxes)["Tuesday"], '""')
        self.click("button.ok")
        self.wait_kind("standard")
        shown = self.wait_text(DAYS_ROW, lambda t: t not in ("", "Off"), "the days row to change")
        self.assertIn("Mo", shown)
        self.assertIn("We", shown)
        self.assertNotIn("Tu", shown)

    def pump_on_current_output(self):
        """The pump driven by a current output has all three speeds, so the full button set is
        the one its menus show."""
        self.open_page(PUMP_SAFETY_MENU)
        self.wait_kind("popup")
        self.click("button", text="OK")
        self.wait_kind("standard")
        self.menu(PUMP_SETTINGS_MENU)
        self.click(".row.param .name", text="Pump control")
        self.wait_kind("input", "enum")
        self.click("button.option", text=PUMP_CURRENT_OUTPUT)
        self.click("button.ok")
        self.wait_kind("standard")

    def test_button_set_on_its_row(self):
        self.pump_on_current_output()
        self.menu(PUMP_MENU)
        self.assertEqual(self.wait_text(PUMP_ROW, lambda t: t != "", "the pump row"), "Off")
        self.click("[data-id='60.5427.value'] img.option[data-bit='1']")
        self.wait_text(PUMP_ROW, lambda t: t == "Eco", "the pump row to show Eco")

    def test_time(self):
        self.menu(CLOCK_TIMER_MENU)
        self.assertEqual(self.wait_text(ON_TIME_ROW, lambda t: t != "", "the on-time row"), "08:00")
        self.click(".row.param .name", text="Output 1 on time 1")
        self.wait_kind("input", "time")
        self.press("0930")
        self.click("button.ok")
        self.wait_kind("standard")
        self.wait_text(ON_TIME_ROW, lambda t: t == "09:30", "the on-time row to show 09:30")

    def test_date(self):
        self.menu(SERVICE_MENU)
        self.assertEqual(self.wait_text(CALIBRATION_DATE_ROW, lambda t: t != "", "the date row"), "01.01.2024")
        self.click(".row.param .name", text="Last chlorine calibration")
        self.wait_kind("input", "date")
        self.press("15062025")
        self.click("button.ok")
        self.wait_kind("standard")
        self.wait_text(CALIBRATION_DATE_ROW, lambda t: t == "15.06.2025", "the date row to show 15.06.2025")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
