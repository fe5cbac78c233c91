#!/usr/bin/env python3
"""Own background pictures from the USB stick on the panel: three pictures of the stick's image
folder (the board root's media/usb, mounted at the start through the mount program's stand-in)
copied into the user slots through the menus, the second chosen as the background and shown
behind the pages; a file that is no picture is not offered."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import wait_for  # noqa: E402
from PIL import Image  # noqa: E402

DEVICE_SETTINGS = "1.1102.0"
PICTURES = {"lawn.jpg": (40, 160, 40), "sea.jpg": (20, 60, 200), "sunset.jpg": (230, 120, 20)}
MARKUP_NAME = "pool<b>1.jpg"
SLOTS = (0, 1, 2)  # places of "my image 1".."3" among the options of the image to replace
FACTORY, MY_IMAGE_2 = 0, 2  # places among the background's options


class BackgroundTest(harness.BrowserCase):
    @classmethod
    def prepare_root(cls, root):
        folder = os.path.join(root, "media", "usb", "bk5_image")
        os.makedirs(folder, exist_ok=True)
        for name, colour in PICTURES.items():
            Image.new("RGB", (800, 480), colour).save(os.path.join(folder, name), quality=95)
        # A name is text, not markup, wherever a page shows it.
        Image.new("RGB", (800, 480), (90, 90, 90)).save(os.path.join(folder, MARKUP_NAME))
        with open(os.path.join(folder, "notes.jpg"), "w") as f:
            f.write("a shopping list, not a picture\n")
        # The stick's partition: the start mounts it.
        open(os.path.join(root, "dev", "sda1"), "w").close()

    def click_row(self, css, text):
        """Clicks the row of a standard menu, paging on until a page shows it."""
        for _ in range(6):
            with self.in_page() as d:
                header = d.execute_script("return (document.querySelector('header .page') || {}).textContent || ''")
                present = any(el.is_displayed() and el.text.strip() == text
                              for el in d.find_elements(harness.By.CSS_SELECTOR, css))
            if present or "/" not in header:
                break
            shown = header
            self.click("nav.navigation button", text="Next")
            self.wait_text("header .page", lambda t: t != shown, "the next page")
        self.click(css, text=text)

    def choose(self, row, option):
        """Opens the choice of a row and takes one option: by its name, or by its place (the
        user images' options read as the names of the pictures in them)."""
        self.click_row(".row.param .name", row)
        self.wait_kind("input", "enum")
        if isinstance(option, int):
            self.click(f"button.option[data-index='{option}']")
        else:
            self.click("button.option", text=option)
        self.click("button.ok")
        self.wait_kind("standard")

    def offered(self):
        self.click_row(".row.param .name", "Select image on USB")
        self.wait_kind("input", "enum")
        with self.in_page() as d:
            names = d.execute_script(
                "return Array.from(document.querySelectorAll('.options .option'))"
                ".filter(b => !b.hidden && !b.disabled).map(b => b.textContent.trim())")
        self.click("button.abort")
        self.wait_kind("standard")
        return names

    def open_usb_images(self):
        self.open_page(DEVICE_SETTINGS)
        self.wait_kind("standard")
        self.click_row(".row .name", "Background images")
        self.wait_kind("popup")
        self.click("button", text="OK")
        self.wait_kind("standard")
        self.click_row(".row .name", "Load image from USB")
        self.wait_kind("standard")

    def test_pictures_from_the_stick_become_the_background(self):
        self.start_at_home()
        self.open_usb_images()
        self.assertEqual(sorted(self.offered()), sorted([*PICTURES, MARKUP_NAME]))
        for name, slot in zip(sorted(PICTURES), SLOTS):
            self.choose("Select image on USB", name)
            self.choose("User image to be replaced", slot)
            self.click(".functions button", text="Load Image from USB")
            # The function closes its menu: back on the background images' menu.
            self.wait_page(lambda d: d.find_elements(harness.By.XPATH, "//span[@class='name'][.='My image 1']"),
                           "the background images' menu")
            self.click_row(".row .name", "Load image from USB")
            self.wait_kind("standard")
        backgrounds = self.stack.path("media/mmcp3/config/webgui/backgrounds")
        for name, slot in zip(sorted(PICTURES), ("bg7.jpg", "bg8.jpg", "bg9.jpg")):
            with open(os.path.join(backgrounds, slot), "rb") as a, \
                    open(self.stack.path(f"media/usb/bk5_image/{name}"), "rb") as b:
                self.assertEqual(a.read(), b.read(), slot)

        # The second picture as the background: the pages show it from the user's slot.
        self.open_page(DEVICE_SETTINGS)
        self.wait_kind("standard")
        self.choose("Background", MY_IMAGE_2)
        self.hotkey("home")
        self.wait_kind("home")
        found = {}

        def shows_sea(d):
            found["style"] = d.execute_script("return getComputedStyle(document.body).backgroundImage")
            if "/style/bg/bg8.jpg" not in found["style"]:
                return False
            # The picture the page loads is the one from the stick: its colour, read back.
            return d.execute_async_script(
                "const done = arguments[arguments.length - 1]; const img = new Image();"
                "img.onload = () => { const c = document.createElement('canvas'); c.width = img.width;"
                " c.height = img.height; const g = c.getContext('2d'); g.drawImage(img, 0, 0);"
                " done([img.width, img.height, ...g.getImageData(400, 240, 1, 1).data.slice(0, 3)]); };"
                "img.onerror = () => done(null); img.src = '/style/bg/bg8.jpg?' + Date.now();")
        def window_shows_sea():
            self.driver.switch_to.default_content()
            try:
                return shows_sea(self.driver)
            except harness.WebDriverException:
                return False
        try:
            # The window behind the pages carries the background; it reloads for the new one.
            seen = wait_for("the window to show the sea picture", window_shows_sea, timeout=15, step=0.2)
        except AssertionError:
            self.fail(f"the page's background is {found.get('style')!r}")
        self.assertEqual(seen[:2], [800, 480])
        for got, want in zip(seen[2:], PICTURES["sea.jpg"]):
            self.assertAlmostEqual(got, want, delta=8)
        self.shoot("background-own-image")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
