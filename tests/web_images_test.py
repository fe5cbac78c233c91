#!/usr/bin/env python3
"""Every image the program's tables and renderers can name exists, for every page style and icon
set, as a real picture, and sprites hold a frame for every state the tables give; scripts/mkroot
serves them under /style/ with the style sheets, and the backgrounds under /style/bg/.

Usage: web_images_test.py BUILD
"""
import csv
import glob
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(TOP, "build")
IMAGES = os.path.join(BUILD, "web", "style")
STYLES = ["0", "1", "2"]
NAME = re.compile(r'"([A-Za-z0-9_.-]+\.(?:png|gif))"')


# Files the controller writes itself, not pictures of a page style: the graph menus' chart image
# that the daily graph store saves.
NOT_STYLE_PICTURES = {"graph1.gif"}


def emitted_names():
    """Image names written as string literals by the generated tables and the program's sources."""
    files = glob.glob(os.path.join(BUILD, "src", "generated", "Hmi", "*.cpp"))
    # The value tables hold the defaults of text settings (the file names a user gives his own
    # pictures), which are never image addresses of the pages.
    files = [f for f in files if not f.endswith("Hmi_Value_tables.cpp")]
    for part in ("Hmi", "WebGUI"):
        files += glob.glob(os.path.join(TOP, "src", part, "**", "*.cpp"), recursive=True)
        files += glob.glob(os.path.join(TOP, "src", part, "**", "*.h"), recursive=True)
    names = {}
    for f in files:
        with open(f, encoding="utf-8") as text:
            for name in NAME.findall(text.read()):
                if name not in NOT_STYLE_PICTURES:
                    names.setdefault(name, os.path.relpath(f, TOP))
    return names


def markup_addresses():
    """Image addresses (src="..." and url(...)) in the markup the generated tables hold, as
    (address, file)."""
    out = []
    for f in glob.glob(os.path.join(BUILD, "src", "generated", "Hmi", "*.cpp")):
        with open(f, encoding="utf-8") as text:
            body = text.read().replace('\\"', '"')
        for address in re.findall(r'src="([^"]*)"', body) + re.findall(r"url\('?([^')]*)'?\)", body):
            out.append((address, os.path.relpath(f, BUILD)))
    return out


def icon_grid_names():
    with open(os.path.join(TOP, "data", "icon_places.csv"), encoding="utf-8") as f:
        return {row["file"] for row in csv.DictReader(f) if row["file"]}


def size_of(path):
    """(width, height) of a PNG, GIF or JPEG, read from its header."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack(">II", data[16:24])
    if data[:6] in (b"GIF87a", b"GIF89a"):
        return struct.unpack("<HH", data[6:10])
    if data[:2] == b"\xff\xd8":
        i = 2
        while i < len(data):
            marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2):
                h, w = struct.unpack(">HH", data[i + 5:i + 9])
                return w, h
            i += 2 + length
    raise AssertionError(f"{path}: not a PNG, GIF or JPEG")


def sprite_states():
    """(file, states, step in CSS pixels) of every sprite the tables name."""
    out = []
    with open(os.path.join(TOP, "data", "box_addon_switch.csv"), encoding="utf-8") as f:
        for row in csv.DictReader(f):
            out.append((row["mode_icon"], int(row["mode_states"]), 30))
            out.append((row["status_icon"], int(row["status_states"]), 30))
    with open(os.path.join(TOP, "data", "box_dos.csv"), encoding="utf-8") as f:
        for row in csv.DictReader(f):
            if row["icon"]:
                out.append((row["icon"], int(row["icon_states"]), 30))
    # The dosing box's canister: full, warning, empty; the operating-mode button steps 60 pixels
    # per bit of a status of up to 25 bits.
    out.append(("level_icon.gif", 3, 30))
    out.append(("opmode_1.png", 25, 60))
    return sorted({row for row in out if row[0]})


class WebImages(unittest.TestCase):
    def test_every_emitted_name_exists_in_every_style(self):
        names = emitted_names()
        # The sources must at least name the pictures the renderers fall back to and the sprites.
        for expected in ("pixel.png", "opmode_1.png", "dos_status.gif", "level_icon.gif", "info.gif",
                         "warning.gif", "flag_eng.png", "graph.png", "uni-10.png"):
            self.assertIn(expected, names)
        for style in STYLES:
            for name, source in sorted(names.items()):
                path = os.path.join(IMAGES, style, "img", name)
                with self.subTest(style=style, name=name):
                    self.assertTrue(os.path.isfile(path), f"{name} (named in {source}) missing for style {style}")
                    w, h = size_of(path)
                    self.assertGreater(w * h, 0)

    def test_table_markup_names_served_images_by_their_address(self):
        # A page is at "/?sid=...", so a relative address would go to the program.
        addresses = markup_addresses()
        self.assertIn("/style/icons1/icon_01.png", [a for a, _ in addresses])
        for address, source in addresses:
            with self.subTest(address=address):
                self.assertTrue(address.startswith("/style/"), f"{address} (in {source}) is not under /style/")
                self.assertTrue(os.path.isfile(os.path.join(IMAGES, address[len("/style/"):])),
                                f"{address} (in {source}) is not drawn")

    def test_icon_grid_pictures_exist_in_every_icon_set(self):
        grid = icon_grid_names()
        self.assertIn("cfg-ph.png", grid)
        for icon_set in STYLES:
            for name in sorted(grid | {"pixel.png"}):
                with self.subTest(icon_set=icon_set, name=name):
                    path = os.path.join(IMAGES, f"icons{icon_set}", name)
                    self.assertTrue(os.path.isfile(path), f"{name} missing in icon set {icon_set}")
                    w, h = size_of(path)
                    self.assertEqual(w, h, f"{name}: grid pictures are square")

    def test_sprites_hold_a_frame_per_state(self):
        for style in STYLES:
            for name, states, step in sprite_states():
                with self.subTest(style=style, name=name):
                    w, h = size_of(os.path.join(IMAGES, style, "img", name))
                    # Frames are square, stacked downwards, drawn at a whole multiple of the step.
                    self.assertEqual(w % step, 0, f"{name}: width {w} is not a multiple of {step}")
                    self.assertGreaterEqual(h // w, states, f"{name}: {h // w} frames for {states} states")

    def test_style_sheets_name_only_existing_images(self):
        for sheet in glob.glob(os.path.join(TOP, "web", "style", "**", "*.css"), recursive=True):
            with open(sheet, encoding="utf-8") as f:
                for url in re.findall(r'url\("?(/style/[^")]+)"?\)', f.read()):
                    with self.subTest(sheet=os.path.relpath(sheet, TOP), url=url):
                        rel = url[len("/style/"):]
                        on_disk = [os.path.join(TOP, "web", "style", rel), os.path.join(IMAGES, rel)]
                        self.assertTrue(any(os.path.isfile(p) for p in on_disk), url)

    def test_root_serves_styles_images_script_and_backgrounds(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = subprocess.run([os.path.join(TOP, "scripts", "mkroot"), tmp, BUILD], check=True,
                                  capture_output=True, text=True).stdout.strip()
            htdocs = os.path.join(root, "www", "htdocs")
            for style in STYLES:
                for rel in (f"style/{style}/style.css", f"style/{style}/img/pixel.png",
                            f"style/{style}/img/opmode_1.png", f"style/icons{style}/graph.png"):
                    self.assertTrue(os.path.isfile(os.path.join(htdocs, rel)), rel)
            for rel in ("style/common.css", "style/input.css", "js/wui.js"):
                self.assertTrue(os.path.isfile(os.path.join(htdocs, rel)), rel)
            for n in range(1, 7):
                w, h = size_of(os.path.join(htdocs, "style", "bg", f"bg{n}.jpg"))
                self.assertGreaterEqual((w, h), (800, 480))
            # The user's own backgrounds come from the memory card, once uploaded there.
            cards = os.path.join(root, "media", "mmcp3", "config", "webgui", "backgrounds")
            for n in (7, 8, 9):
                link = os.path.join(htdocs, "style", "bg", f"bg{n}.jpg")
                self.assertEqual(os.path.realpath(link), os.path.realpath(os.path.join(cards, f"bg{n}.jpg")))
            with open(os.path.join(cards, "bg8.jpg"), "wb") as f:
                f.write(b"\xff\xd8user")
            with open(os.path.join(htdocs, "style", "bg", "bg8.jpg"), "rb") as f:
                self.assertEqual(f.read(), b"\xff\xd8user")
            # Laying the root out again (every scripts/run does) keeps it whole.
            subprocess.run([os.path.join(TOP, "scripts", "mkroot"), tmp, BUILD], check=True, capture_output=True)
            self.assertTrue(os.path.isfile(os.path.join(htdocs, "style", "0", "img", "pixel.png")))
            self.assertFalse(os.path.islink(os.path.join(htdocs, "style", "0")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
