#!/usr/bin/env python3
"""A browser that is not the panel: it gets the login page, a wrong password keeps it out,
the right one lets it in."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

USER = "user1"
PASSWORD = "kqzt1"


class RemoteTest(harness.BrowserCase):
    remote = True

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
