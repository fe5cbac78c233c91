#!/usr/bin/env python3
"""The program's FastCGI socket spoken to directly: client and server addresses set by hand
(nothing leaves the machine), so panel, LAN and internet clients can be played by one test.
The client kind comes from the socket addresses, never from the Host header, and the
panel's session and the info frame stay the panel's."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import wui_lighttpd_test as wui

CGI_FCGI = shutil.which("cgi-fcgi") or "/usr/bin/cgi-fcgi"
SERVER = "192.168.1.10"
WAN = "203.0.113.9"
HOTKEY_WINDOW = "48.30000.0"


class FcgiProtocolTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = subprocess.check_output(
            [os.path.join(wui.TOP, "scripts/mkroot"), os.path.join(self.tmp.name, "root"), wui.BUILD], text=True
        ).strip()
        # The simulated I/O controller reports the device model, which every session start waits for.
        self.iocsim = subprocess.Popen([os.path.join(wui.BUILD, "platform/iocsim/iocsim"), self.root, "pool"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.islink(os.path.join(self.root, "dev/ttyAT2")):
            self.assertLess(time.monotonic(), deadline, "the simulator did not start")
            time.sleep(0.05)
        self.socket = os.path.join(self.root, "var/run/wui-test.sock")
        subprocess.run([CGI_FCGI, "-start", "-connect", self.socket,
                        os.path.join(self.root, "www/cgi-bin/wui-fcgi")], check=True, timeout=30)

    def tearDown(self):
        for pid in wui.program_pids(self.root):
            os.kill(pid, signal.SIGKILL)
        self.iocsim.terminate()
        try:
            self.iocsim.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.iocsim.kill()
        self.tmp.cleanup()

    def request(self, remote, query, server=SERVER, host=None, method="GET", content_type=None):
        """One request; returns (page tid.iid.pid, session id) of the page answered."""
        env = {"REMOTE_ADDR": remote, "SERVER_ADDR": server, "REQUEST_METHOD": method, "QUERY_STRING": query,
               "SERVER_PORT": "80", "SCRIPT_NAME": "/"}
        if host is not None:
            env["HTTP_HOST"] = host
            env["SERVER_NAME"] = host
        if content_type is not None:
            env["CONTENT_TYPE"] = content_type
            env["CONTENT_LENGTH"] = "2"
        deadline = time.monotonic() + 60  # the first request waits for the program's start
        while True:
            r = subprocess.run([CGI_FCGI, "-bind", "-connect", self.socket], env=env, input=b"{}" if content_type else b"",
                               capture_output=True, timeout=60)
            out = r.stdout.decode()
            if out or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        page = re.search(r'data-page="([-0-9.]+)"', out)
        sid = re.search(r'data-sid="([A-Za-z0-9]*)"', out)
        if page is None and '<body class="window' in out:
            return HOTKEY_WINDOW, (sid.group(1) if sid else None)  # the real hotkey window page
        return (page.group(1) if page else out), (sid.group(1) if sid else None)

    def panel(self):
        page, sid = self.request("127.0.0.1", "agent=pc", server="127.0.0.1")
        self.assertEqual(page, HOTKEY_WINDOW)
        self.assertRegex(sid, "^[A-Za-z0-9]{32}$")
        return sid

    def test_forged_host_gives_no_panel_rights(self):
        panel = self.panel()
        # The panel itself is logged in: its menu request reaches the session model.
        page, _ = self.request("127.0.0.1", f"sid={panel}&cmd=1.1005.0", server="127.0.0.1")
        self.assertIn('<body class="menu standard"', page)
        # The menu page carries no id; the window drawn for the same id names the panel's.
        _, sid = self.request("127.0.0.1", f"sid={panel}&cmd=48.30000.0", server="127.0.0.1")
        self.assertEqual(sid, panel)
        for host in ["127.0.0.1", WAN, SERVER, "localhost"]:
            with self.subTest(host=host):
                page, sid = self.request(WAN, "agent=pc", host=host)
                self.assertEqual(page, HOTKEY_WINDOW)
                self.assertNotEqual(sid, panel)
                # Not logged in: the menu is not shown, whatever the Host header says.
                page, again = self.request(WAN, f"sid={sid}&cmd=1.1005.0", host=host)
                self.assertEqual(again, sid)
                self.assertEqual(page, HOTKEY_WINDOW)
                # The panel's id is the panel's alone.
                page, other = self.request(WAN, f"sid={panel}&cmd=1.1005.0", host=host)
                self.assertNotIn(other, (panel, sid))
                self.assertEqual(page, HOTKEY_WINDOW)

    def test_infoframe_is_the_panels_only(self):
        panel = self.panel()
        page, _ = self.request("127.0.0.1", "infoframe=1", server="127.0.0.1")
        # The panel gets the frame itself, drawn from the frame's model.
        self.assertIn('<body class="info-frame"', page)
        self.assertIn('<div class="row2"><div style=', page)
        for remote, host in [(WAN, "127.0.0.1"), ("192.168.7.3", SERVER), ("::ffff:10.1.2.3", None)]:
            with self.subTest(remote=remote):
                page, sid = self.request(remote, "infoframe=1", host=host)
                self.assertEqual(page, HOTKEY_WINDOW)
                self.assertRegex(sid, "^[A-Za-z0-9]{32}$")
                self.assertNotEqual(sid, panel)
        # Loopback in its IPv6 forms is the panel.
        for remote in ["::1", "::ffff:127.0.0.1"]:
            with self.subTest(remote=remote):
                page, _ = self.request(remote, "infoframe=2", server=remote)
                self.assertIn('<body class="info-frame"', page)

    def test_short_and_empty_ids_match_no_session(self):
        _, sid = self.request("192.168.7.3", "agent=pc")
        for bad in ["", sid[:31], sid + "x", sid[:31] + "%"]:
            with self.subTest(bad=bad):
                page, got = self.request("192.168.7.3", f"sid={bad}&cmd=1.1005.0")
                self.assertEqual(page, HOTKEY_WINDOW)
                self.assertNotIn(got, (sid, None, ""))

    def test_a_silent_peer_does_not_hold_the_others(self):
        self.panel()  # started
        import socket as sockets
        for first_bytes in (b"", b"\x01\x01\x00\x01\x00\x08"):  # nothing; half a record header
            with sockets.socket(sockets.AF_UNIX) as silent:
                silent.connect(self.socket)
                silent.sendall(first_bytes)
                start = time.monotonic()
                page, _ = self.request("127.0.0.1", "agent=pc", server="127.0.0.1")
                self.assertEqual(page, HOTKEY_WINDOW)
                # The request thread gives a silent peer a few seconds, not for ever.
                self.assertLess(time.monotonic() - start, 30)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        wui.BUILD = sys.argv.pop(1)
    unittest.main()
