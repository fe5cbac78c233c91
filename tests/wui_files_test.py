#!/usr/bin/env python3
"""Uploads, downloads and the XML export through a real lighttpd: the panel on 127.0.0.1, a LAN
client on 127.0.0.2. A level-5 client downloads the configuration set, a setting changes, the
set goes back up and the old setting returns; a level-1 client gets neither; bad uploads are
refused whole; the panel's XML export is well-formed."""
import http.client
import io
import json
import os
import re
import socket
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import urllib.parse

import wui_lighttpd_test as wui

JSON = "application/json; charset=UTF-8"
SETTING = "34.3169.value"
SETTING_XML = "34.3169.0"


def free_port(address):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def multipart(filename, data, boundary="----WebKitFormBoundaryQ3xv8P1sZ"):
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{filename}\"\r\n"
            f"Content-Type: application/octet-stream\r\n\r\n").encode() + data + f"\r\n--{boundary}--\r\n".encode()
    return body, f"multipart/form-data; boundary={boundary}"


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = subprocess.check_output(
            [os.path.join(wui.TOP, "scripts/mkroot"), os.path.join(self.tmp.name, "root"), wui.BUILD], text=True
        ).strip()
        self.iocsim = subprocess.Popen([os.path.join(wui.BUILD, "platform/iocsim/iocsim"), self.root, "pool"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.islink(os.path.join(self.root, "dev/ttyAT2")):
            self.assertLess(time.monotonic(), deadline, "the simulator did not start")
            time.sleep(0.05)
        port, lan_port = free_port("127.0.0.1"), free_port("127.0.0.2")
        conf = os.path.join(self.tmp.name, "lighttpd.conf")
        with open(conf, "w") as f:
            subprocess.run([os.path.join(wui.TOP, "scripts/lighttpd-conf"), self.root, str(port)], stdout=f, check=True)
            f.write(f'$SERVER["socket"] == "127.0.0.2:{lan_port}" {{ }}\n')
        self.server = subprocess.Popen([wui.LIGHTTPD, "-D", "-f", conf])
        self.panel_url = f"http://127.0.0.1:{port}/"
        self.lan_url = f"http://127.0.0.2:{lan_port}/"

    def tearDown(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
        for pid in wui.program_pids(self.root):
            os.kill(pid, 9)
        self.iocsim.terminate()
        self.iocsim.wait(timeout=10)
        self.tmp.cleanup()

    def fetch(self, url, data=None, content_type=None):
        """One request; from 127.0.0.2 to the LAN listener (the kernel would pick 127.0.0.1)."""
        u = urllib.parse.urlsplit(url)
        source = (u.hostname, 0) if u.hostname == "127.0.0.2" else None
        conn = http.client.HTTPConnection(u.hostname, u.port, timeout=60, source_address=source)
        headers = {"Content-Type": content_type} if content_type else {}
        try:
            conn.request("POST" if data is not None else "GET", u.path + ("?" + u.query if u.query else ""),
                         body=data, headers=headers)
            r = conn.getresponse()
            return r.status, dict(r.getheaders()), r.read()
        finally:
            conn.close()

    def session(self, url):
        deadline = time.monotonic() + 30
        while True:
            try:
                status, _, body = self.fetch(url + "?agent=pc")
                if status == 200:
                    return re.search(wui.SESSION_ID, body.decode()).group(0)
            except OSError:
                pass
            self.assertLess(time.monotonic(), deadline, "no page")
            time.sleep(0.2)

    def post(self, url, sid, body):
        status, _, text = self.fetch(f"{url}?sid={sid}", json.dumps(body).encode(), JSON)
        self.assertEqual(status, 200, text)
        return json.loads(text)

    def page(self, url, sid, cmd):
        return self.fetch(f"{url}?sid={sid}&cmd={cmd}")

    def remote_user(self, level_bit):
        """Remote user 1 gets the level of level_bit from the panel; a LAN session logs in as it."""
        panel = self.session(self.panel_url)
        self.assertEqual(self.post(self.panel_url, panel, {"set": {"35.5248.value": level_bit}})["status"]["code"], 0)
        sid = self.session(self.lan_url)
        reply = self.post(self.lan_url, sid, {"set": {"9.0.user": "user1", "9.0.pass": "kqzt1"}})
        self.assertIn("sid", reply, reply)
        return panel, reply["sid"]

    def setting(self, panel):
        _, _, xml = self.fetch(f"{self.panel_url}?xmlitem={SETTING_XML}")
        return re.search(rb'value="([^"]*)"', xml).group(1).decode()

    def to_menu(self, sid, menu):
        for cmd in ("1.1164.0", "1.1117.0", f"1.{menu}.0"):
            status, _, _ = self.page(self.lan_url, sid, cmd)
            self.assertEqual(status, 200)

    def test_a_set_downloaded_and_uploaded_again_brings_the_old_setting_back(self):
        panel, sid = self.remote_user("64")  # level 5
        old = self.setting(panel)
        self.to_menu(sid, 1118)
        status, head, archive = self.page(self.lan_url, sid, "54.15054.0")
        self.assertEqual(status, 200, archive)
        self.assertIn('filename="syscfg.bk5"', head.get("Content-Disposition", ""))
        with tarfile.open(fileobj=io.BytesIO(archive)) as t:
            self.assertTrue(any(n.endswith(".dat") for n in t.getnames()), t.getnames())

        new = "7.0" if old != "7.0" else "6.0"
        self.assertEqual(self.post(self.panel_url, panel, {"set": {SETTING: new}})["status"]["code"], 0)
        self.assertNotEqual(self.setting(panel), old)

        # The set comes back onto the set in use (bit 0 of the destination choice).
        self.assertEqual(self.post(self.panel_url, panel, {"set": {"35.5406.value": "1"}})["status"]["code"], 0)
        self.to_menu(sid, 1119)
        body, ctype = multipart("mine.bk5", archive)
        status, _, text = self.fetch(f"{self.lan_url}?sid={sid}", body, ctype)
        self.assertEqual(status, 200, text)
        self.assertEqual(json.loads(text)["status"]["code"], 0, text)
        deadline = time.monotonic() + 10
        while self.setting(panel) != old and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(self.setting(panel), old)

    def test_bad_uploads_are_refused_whole(self):
        panel, sid = self.remote_user("64")
        good = io.BytesIO()
        with tarfile.open(fileobj=good, mode="w") as t:
            info = tarfile.TarInfo("num.dat")
            info.size = 3
            t.addfile(info, io.BytesIO(b"abc"))
        linked = io.BytesIO()
        with tarfile.open(fileobj=linked, mode="w") as t:
            info = tarfile.TarInfo("num.dat")
            info.type, info.linkname = tarfile.SYMTYPE, "/etc/passwd"
            t.addfile(info)
        body, ctype = multipart("set.bk5", good.getvalue())
        cases = [
            ("too large", *multipart("set.bk5", b"x" * (300 * 1024 + 1))),
            ("truncated", body[:-20], ctype),
            ("wrong type", *multipart("set.jpg", good.getvalue())),
            ("path in its name", *multipart("../set.bk5", good.getvalue())),
            ("link in the archive", *multipart("set.bk5", linked.getvalue())),
            ("not an archive", *multipart("set.bk5", b"hello" * 200)),
        ]
        upload_dir = os.path.join(self.root, "media/mmcp3/syscfg_upload")
        for label, data, content_type in cases:
            with self.subTest(label):
                self.to_menu(sid, 1119)
                status, _, text = self.fetch(f"{self.lan_url}?sid={sid}", data, content_type)
                self.assertEqual(status, 200, text)
                self.assertEqual(json.loads(text)["status"]["code"], 140, text)
                self.assertEqual(os.listdir(upload_dir) if os.path.isdir(upload_dir) else [], [])

    def test_a_client_below_the_level_gets_no_set(self):
        panel, sid = self.remote_user("4")  # level 1
        self.to_menu(sid, 1118)
        status, _, _ = self.page(self.lan_url, sid, "54.15054.0")
        self.assertEqual(status, 403)
        body, ctype = multipart("set.bk5", b"x" * 1024)
        status, _, text = self.fetch(f"{self.lan_url}?sid={sid}", body, ctype)
        self.assertEqual(json.loads(text)["status"]["code"], 113, text)

    def test_the_event_log_downloads_as_a_file(self):
        panel, sid = self.remote_user("64")
        for cmd in ("1.1164.0", "1.1167.0"):
            self.page(self.lan_url, sid, cmd)
        status, head, data = self.page(self.lan_url, sid, "54.15056.0")
        self.assertEqual(status, 200, data)
        self.assertIn('filename="eventlog.dat"', head.get("Content-Disposition", ""))

    def test_xml_export_is_well_formed_and_only_for_the_panel(self):
        self.session(self.panel_url)
        for query in ("xmlitem=1.1092.0", "xmlitem=34.3169.0", "xmlitem=37.10533.0", "xmlitem=44.2003.0",
                      "xmlitem=40.1.0", "xmlitem=35.5407.0"):
            with self.subTest(query):
                status, _, xml = self.fetch(f"{self.panel_url}?{query}")
                self.assertEqual(status, 200)
                r = subprocess.run(["xmllint", "--noout", "-"], input=xml, capture_output=True)
                self.assertEqual(r.returncode, 0, r.stderr.decode() + xml.decode())
                self.assertIn(b"<bk5>", xml)
        status, _, _ = self.fetch(f"{self.lan_url}?xmlitem=34.3169.0")
        self.assertEqual(status, 403)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        wui.BUILD = sys.argv.pop(1)
    unittest.main()
