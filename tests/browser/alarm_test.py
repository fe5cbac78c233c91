#!/usr/bin/env python3
"""A flow alarm on the panel: the simulator's flow switch opens, the alarm list shows the alarm
with its Acknowledge button, and once acknowledged the row says so."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

FLOW_BUTTON = "[id='44.2003.value']"
DELAY_BUTTON = "[id='44.2002.value']"


class AlarmTest(harness.BrowserCase):
    def acknowledge(self, button, what):
        self.wait_text(button, lambda t: t == "Acknowledge", f"the {what} to wait for acknowledgement", timeout=30)
        self.click(button)
        self.wait_text(button, lambda t: t == "Acknowledged", f"the {what} to read Acknowledged", timeout=15)

    def test_flow_alarm_is_acknowledged_and_says_so(self):
        self.start_at_home()
        self.stack.sim("digital 0 1")  # the flow switch opens
        self.open_page("1.1092.0")
        self.wait_kind("standard")
        # The power-on delay holds the other alarms back; acknowledging it ends it.
        with self.in_page() as d:
            delayed = bool(d.find_elements("css selector", DELAY_BUTTON))
        if delayed:
            self.click(DELAY_BUTTON)
            self.wait_page(lambda d: not d.find_elements("css selector", DELAY_BUTTON), "the power-on delay to end",
                           timeout=15)
        self.acknowledge(FLOW_BUTTON, "flow alarm")
        self.shoot("alarm-acknowledged")
        # A fresh page draws the acknowledged state too, not only the live update.
        self.open_page("1.1092.0")
        self.wait_kind("standard")
        self.wait_text(FLOW_BUTTON, lambda t: t == "Acknowledged", "the redrawn flow alarm row")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
