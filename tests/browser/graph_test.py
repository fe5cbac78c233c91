#!/usr/bin/env python3
"""The graph page in the panel's window: the pH graph opened from the main menu shows the curve
the datalog holds, the period changes, the window scrolls back and forward; screenshots at the
panel's and a phone's size."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

PHONE = (390, 844)
HOURS = 30


def fill_datalog(root):
    """pH 7.0 rising to 7.4 over the last hours with limits 6.8 .. 7.6, one sample a minute."""
    db = os.path.join(root, "media", "mmcp3", "db")
    os.makedirs(db, exist_ok=True)
    now = int(time.time()) // 60 * 60
    start = now - HOURS * 3600
    year = 365 * 86400
    for kind, ds, cf, xff in (("v", ("value", "dose", "reserved"), "AVERAGE", "0.5"),
                              ("p", ("reference", "min", "max", "alert"), "MAX", "0.999")):
        path = os.path.join(db, f"db_{kind}4001.rrd")
        subprocess.run(["rrdtool", "create", path, "--step", "1", "--start", str(now - year)] +
                       [f"DS:{d}:GAUGE:60:U:U" for d in ds] +
                       [f"RRA:{cf}:{xff}:60:43200", f"RRA:{cf}:{xff}:900:35040"], check=True)
        rows = []
        for t in range(start, now + 1, 60):
            ph = 7.0 + 0.4 * (t - start) / (now - start)
            rows.append(f"{t}:{ph:.3f}:0:0" if kind == "v" else f"{t}:7.2:6.8:7.6:1")
        for k in range(0, len(rows), 500):
            subprocess.run(["rrdtool", "update", path] + rows[k:k + 500], check=True)


class GraphTest(harness.BrowserCase):
    @classmethod
    def prepare_root(cls, root):
        fill_datalog(root)

    def chart(self, d):
        return d.execute_script(
            "const s = document.querySelector('svg.chart');"
            "return s ? {points: Number(s.dataset.points || 0),"
            " curves: s.querySelectorAll('path.curve').length,"
            " limits: s.querySelectorAll('path.limit').length,"
            " left: (s.querySelector('text.comment.left') || {}).textContent || '',"
            " period: (document.querySelector('.graph-scroll .period') || {}).textContent || ''} : null;")

    def wait_chart(self, what, check):
        found = {}

        def ok(d):
            c = self.chart(d)
            found["last"] = c
            return c is not None and check(c)
        try:
            self.wait_page(ok, what, timeout=15)
        except AssertionError:
            self.fail(f"{what}: the chart showed {found.get('last')}")
        return found["last"]

    def test_ph_graph_from_the_main_menu(self):
        self.open_window()
        self.show_frame("2.17001.0")
        self.wait_kind("menu", "icon")
        with self.in_page() as d:
            d.find_element(By.CSS_SELECTOR, "[onclick*=\"'10.18001.0'\"]").click()
        self.wait_kind("menu", "graph")
        # Only pH: the first curve button alone.
        with self.in_page() as d:
            buttons = d.find_elements(By.CSS_SELECTOR, ".graph-curves button.option")
            self.assertGreaterEqual(len(buttons), 2)
            self.assertEqual(buttons[0].text.strip(), "pH")
            if buttons[1].get_attribute("aria-pressed") == "true":
                buttons[1].click()
        c = self.wait_chart("a pH curve with its limits", lambda c: c["curves"] == 1 and c["limits"] == 2
                            and c["points"] > 30 and c["period"] != "")
        self.assertLessEqual(c["points"], 100)
        self.shoot("graph-ph", sizes=(harness.PANEL, PHONE))
        with self.in_page() as d:
            ticks = d.execute_script("return Array.from(document.querySelectorAll('svg.chart text.tick.y1'))"
                                     ".map(t => t.textContent);")
        self.assertIn("pH", ticks)

        # Back a whole period, then half a period on.
        before = c["left"]
        with self.in_page() as d:
            d.find_element(By.CSS_SELECTOR, ".graph-scroll button.fprev").click()
        back = self.wait_chart("the window an hour back", lambda c: c["left"] not in ("", before))["left"]
        with self.in_page() as d:
            d.find_element(By.CSS_SELECTOR, ".graph-scroll button.next").click()
        self.wait_chart("the window half an hour on", lambda c: c["left"] not in ("", back, before))

        # The period: one hour (the first option), set as its input page sets it, and the graph
        # drawn anew.
        self.assertEqual(c["period"], "[24h]")
        reply = self.post_json({"set": {"35.5103.value": "1"}})
        self.assertEqual(reply.get("status", {}).get("code", 0), 0, reply)
        self.show_frame("10.18001.0")
        self.wait_kind("menu", "graph")
        self.wait_chart("an hour", lambda c: c["period"] == "[1h]" and 30 < c["points"] <= 61)
        self.shoot("graph-ph-1h", sizes=(harness.PANEL, PHONE))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
