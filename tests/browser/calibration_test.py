#!/usr/bin/env python3
"""A two-point pH calibration walked on the panel: the simulator's electrode signal in each
buffer, the upper buffer entered on the keypad, the step pages' live rows, the result page with
the new slope, the measured pH following it, the stored items and the event log's rows; then a
second calibration with equal buffers, refused by its pop-up with the slope kept."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import records  # noqa: E402
from harness import wait_for  # noqa: E402

TWO_POINT = "24.12004.0"
UPPER_SIGNAL = "[id='34.4006.value']"
UPPER_PH = "[id='34.4003.value']"
UPPER_BUFFER = "[id='34.3013.value']"
LOWER_SIGNAL = "[id='34.4007.value']"
LOWER_BUFFER = "[id='34.3014.value']"
SLOPE = "[id='34.3015.value']"
OFFSET = "[id='34.3016.value']"
PH = "[id='34.4001.value']"
# Raw pH readings of the simulator and the electrode signal they give (factory calibration at
# its defaults): -119.2 mV and 0 mV.
RAW_MINUS_119 = 2880
RAW_ZERO = 2326
EVENT_PH2_1, EVENT_PH2_2, EVENT_PH_ERROR, EVENT_PH_SUCCESS = 13009, 13010, 13011, 13012


class CalibrationTest(harness.BrowserCase):
    def num_store(self, item):
        return records.read_num(self.stack.path("media/mmcp3/syscfg/num.dat"), item)

    def calibration_events(self):
        log = self.stack.path("media/mmcp3/eventlog/eventlog.dat")
        rows = []
        for event_id, body in records.events(log):
            if EVENT_PH2_1 <= event_id <= EVENT_PH_SUCCESS:
                rows.append((event_id,) + struct.unpack_from("<hh", body, 24))
        return rows

    def electrode(self, raw):
        self.stack.sim(f"analog 3 {raw}")

    def next_step(self):
        self.click("nav.navigation button", text="Next")

    def test_two_buffers_set_the_slope_and_the_ph_follows(self):
        self.start_at_home()
        self.stack.sim("pool off")  # the electrode's signal is set by hand from here
        self.electrode(RAW_MINUS_119)
        self.open_page(TWO_POINT)
        self.wait_kind("sequence")
        self.wait_text(UPPER_SIGNAL, lambda t: t == "-119", "the upper point's signal")
        self.shoot("calibration-step")

        # The upper buffer reads 9.20: entered on the keypad.
        self.click(".row.param .name", text="pH of the upper calibration buffer")
        self.wait_kind("input", "num")
        self.press("9.20")
        self.click("button.ok")
        self.wait_kind("sequence")
        self.wait_text(UPPER_BUFFER, lambda t: t == "9.20", "the upper buffer to read 9.20")
        self.next_step()

        # The lower buffer: 7.00 at 0 mV.
        self.wait_text(LOWER_BUFFER, lambda t: t == "7.00", "the lower point's page")
        self.electrode(RAW_ZERO)
        self.wait_text(LOWER_SIGNAL, lambda t: t == "0", "the lower point's signal")
        self.next_step()

        # 119.2 mV over 2.20 pH: 54.1 mV/pH, offset 0.00.
        self.wait_text(SLOPE, lambda t: t == "54.1", "the result page's slope")
        self.assertEqual(self.text_of(OFFSET), "0.00")
        self.shoot("calibration-result")
        wait_for("the number store to hold the slope", lambda: self.num_store(3015) == 541)
        self.assertEqual(self.num_store(3016), 0)
        # Back in the upper buffer the pH reads the buffer's value with the new slope.
        self.electrode(RAW_MINUS_119)
        self.wait_text(PH, lambda t: t == "9.20", "the pH to follow the new slope", timeout=15)
        wait_for("the event log rows", lambda: self.calibration_events() == [
            (EVENT_PH2_1, 920, -1192), (EVENT_PH2_2, 700, 0), (EVENT_PH_SUCCESS, 541, 0)])

        # A second calibration with both buffers 7.00: refused, the slope stays.
        self.electrode(RAW_ZERO)
        self.open_page(TWO_POINT)
        self.wait_kind("sequence")
        self.click(".row.param .name", text="pH of the upper calibration buffer")
        self.wait_kind("input", "num")
        self.press("7.00")
        self.click("button.ok")
        self.wait_kind("sequence")
        self.wait_text(UPPER_BUFFER, lambda t: t == "7.00", "the upper buffer to read 7.00")
        self.next_step()
        self.wait_text(LOWER_BUFFER, lambda t: t == "7.00", "the lower point's page")
        self.next_step()
        self.wait_kind("popup")
        with self.in_page() as d:
            self.assertIn("slope", d.page_source)
        self.shoot("calibration-refused")
        self.assertEqual(self.num_store(3015), 541)
        self.stack.sim("pool on")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
