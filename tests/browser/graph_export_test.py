#!/usr/bin/env python3
"""The daily graph pictures exported from the memory card: onto the USB stick from the panel
(the board root's media/usb, mounted at the start through the mount program's stand-in), and
downloaded by a remote browser. The export range starts at the oldest and ends at the newest
picture, and the document holds them with their dates, as poppler reads it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import wait_for  # noqa: E402
from PIL import Image, ImageDraw  # noqa: E402
import remote_test  # noqa: E402

EXPORT_MENU = "1.1165.0"
PICTURES = ("261215_00.png", "261215_01.png", "261216_00.png")
START_ROW = "[id='41.9517.value']"
END_ROW = "[id='41.9518.value']"


def put_pictures(root):
    folder = os.path.join(root, "media", "mmcp3", "graph")
    os.makedirs(folder, exist_ok=True)
    for k, name in enumerate(PICTURES):
        image = Image.new("RGB", (720, 420), "white")
        ImageDraw.Draw(image).line([(0, 400 - 100 * k), (719, 20 + 100 * k)], fill=(200, 0, 0), width=5)
        image.save(os.path.join(folder, name))


def pdf_text(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    text = subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout
    return info, text


class GraphExportTest(harness.BrowserCase):
    @classmethod
    def prepare_root(cls, root):
        put_pictures(root)
        open(os.path.join(root, "dev", "sda1"), "w").close()

    def test_pictures_onto_the_stick(self):
        self.start_at_home()
        self.open_page(EXPORT_MENU)
        self.wait_kind("standard")
        self.assertEqual(self.wait_text(START_ROW, lambda t: t != "", "the export start"), "15.12.2026")
        self.assertEqual(self.wait_text(END_ROW, lambda t: t != "", "the export end"), "16.12.2026")
        self.click(".row .name", text="Store graphs on USB")
        self.wait_kind("standard")
        self.click(".functions button", text="Store Graphs on USB")
        stick = self.stack.path("media/usb/graph")
        documents = wait_for("the document on the stick",
                             lambda: os.path.isdir(stick) and [n for n in os.listdir(stick) if n.endswith(".pdf")],
                             timeout=20)
        self.assertEqual(len(documents), 1, documents)
        self.assertRegex(documents[0], r"^261215-261216_.*\.pdf$")
        info, text = pdf_text(os.path.join(stick, documents[0]))
        self.assertIn("Pages:           2", info)
        self.assertEqual(text.count("15.12.2026"), 2, text)
        self.assertEqual(text.count("16.12.2026"), 1, text)
        # The card keeps only its pictures; the copying pop-up goes again.
        wait_for("the card without the document",
                 lambda: sorted(os.listdir(self.stack.path("media/mmcp3/graph"))) == list(PICTURES))
        self.wait_page(lambda d: "popup" not in d.execute_script("return document.body.className"),
                       "the copying pop-up to close", timeout=15)


class GraphDownloadTest(harness.BrowserCase):
    remote = True
    viewport = harness.DESKTOP

    @classmethod
    def prepare_root(cls, root):
        put_pictures(root)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        remote_test.RemoteTest.allow_user(cls.stack)

    def test_document_downloaded_by_a_remote_browser(self):
        saved = tempfile.mkdtemp(prefix="corvanta-download-")
        self.addCleanup(shutil.rmtree, saved, True)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": saved})
        self.open_window()
        remote_test.RemoteTest.log_in(self, remote_test.USER, remote_test.PASSWORD)
        self.wait_page(lambda d: not d.execute_script("return document.body.classList.contains('login')"),
                       "the first page after the login")
        self.open_page(EXPORT_MENU)
        self.wait_kind("standard")
        self.click(".row .name", text="Prepare graph download")
        self.wait_kind("standard")
        self.click(".functions button", text="Prepare Download")
        # The pop-up while the document is made, then the download's own menu.
        self.click(".row .name", text="Download Graphs", timeout=20)
        documents = wait_for("the saved document",
                             lambda: [n for n in os.listdir(saved) if n.endswith(".pdf")], timeout=20)
        self.assertEqual(len(documents), 1, documents)
        self.assertRegex(documents[0], r"^261215-261216_.*\.pdf$")
        info, text = pdf_text(os.path.join(saved, documents[0]))
        self.assertIn("Pages:           2", info)
        self.assertIn("15.12.2026", text)
        self.assertIn("16.12.2026", text)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
