#!/usr/bin/env python3
"""A browser that is not the panel: it gets the login page, a wrong password keeps it out,
the right one lets it in."""
import json
import os
import re
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

USER = "user1"
PASSWORD = "kqzt1"
# Remote user 1 is inactive until the panel gives it a level: the fourth option, level 3.
USER_LEVEL_SET = {"35.5248.value": str(1 << 4)}


def panel_json(stack, sid, body):
    request = urllib.request.Request(f"{stack.url}?sid={sid}", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as r:
        return json.loads(r.read())


def panel_page(stack, sid, target):
    with urllib.request.urlopen(f"{stack.url}?sid={sid}&cmd={target}", timeout=10) as r:
        return r.read().decode()


class RemoteTest(harness.BrowserCase):
    remote = True
    # A remote client is a desktop browser (or a phone), not the panel.
    viewport = harness.DESKTOP

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.allow_user(cls.stack)

    @staticmethod
    def allow_user(stack):
        """The panel (127.0.0.1) activates remote user 1 on its user page."""
        with urllib.request.urlopen(stack.url, timeout=10) as r:
            sid = re.search(r'data-sid="([A-Za-z0-9]{32})"', r.read().decode()).group(1)
        panel_page(stack, sid, "1.1180.0")
        panel_page(stack, sid, "26.5248.0")
        panel_json(stack, sid, {"set": USER_LEVEL_SET})

    def log_in(self, user, password):
        self.wait_kind("login")
        with self.in_page() as d:
            name = d.find_element(By.CSS_SELECTOR, "input[name='9.17401.user']")
            name.clear()
            name.send_keys(user)
            secret = d.find_element(By.CSS_SELECTOR, "input[name='9.17401.pass']")
            secret.clear()
            secret.send_keys(password)
        self.click("button.ok")

    def test_login(self):
        self.open_window()
        self.assertIn("ext", self.driver.find_element(By.TAG_NAME, "body").get_attribute("class").split())
        self.wait_kind("login")
        self.shoot("login")
        # The menus stay closed before the login.
        self.hotkey("menu")
        self.wait_kind("login")

        self.log_in(USER, "wrong")
        self.wait_page(lambda d: not d.execute_script(
            "return document.body.classList.contains('home') || document.body.classList.contains('icon')"),
            "a refused login")
        self.hotkey("home")
        self.wait_kind("login")

        self.log_in(USER, PASSWORD)
        self.wait_page(lambda d: not d.execute_script("return document.body.classList.contains('login')"),
                       "the first page after the login")
        self.hotkey("menu")
        self.wait_kind("icon")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
