#!/usr/bin/env python3
"""The program behind a real lighttpd: a page of a new session through the web server, and a new program
started by lighttpd on the next request after the running one was killed."""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("CORVANTA_BUILD", os.path.join(TOP, "build"))
LIGHTTPD = "/usr/sbin/lighttpd"
# Every first page carries the new session's id.
SESSION_ID = r"\b[A-Za-z0-9]{32}\b"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(url, deadline):
    """GET url, retrying until deadline (the program starts up to a few seconds)."""
    last = None
    while time.monotonic() < deadline:
        try:
            with urllib.request.urlopen(url, timeout=5) as r:
                return r.status, r.read().decode()
        except OSError as e:
            last = e
            time.sleep(0.2)
    raise AssertionError(f"no answer from {url}: {last}")


def program_pids(root):
    """Processes running the program of this board root (the wrapper execs it)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read().split(b"\0")
            exe = os.readlink(f"/proc/{entry}/exe")
        except OSError:
            continue
        if exe.endswith("/wui-fcgi") and f"CORVANTA_ROOT={root}".encode() in env:
            pids.append(int(entry))
    return pids


class LighttpdTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = subprocess.check_output(
            [os.path.join(TOP, "scripts/mkroot"), os.path.join(self.tmp.name, "root"), BUILD], text=True
        ).strip()
        self.prepare_root()
        self.port = free_port()
        conf = os.path.join(self.tmp.name, "lighttpd.conf")
        with open(conf, "w") as f:
            subprocess.run([os.path.join(TOP, "scripts/lighttpd-conf"), self.root, str(self.port)],
                           stdout=f, check=True)
        self.server = subprocess.Popen([LIGHTTPD, "-D", "-f", conf])
        self.url = f"http://127.0.0.1:{self.port}/"

    def prepare_root(self):
        """What a test puts into the board root before the web server starts the program."""

    def stop_server(self):
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()

    def tearDown(self):
        self.stop_server()
        for pid in program_pids(self.root):
            os.kill(pid, signal.SIGKILL)
        self.tmp.cleanup()

    def test_page_then_respawn_after_kill(self):
        status, body = get(self.url, time.monotonic() + 30)
        self.assertEqual(status, 200)
        self.assertRegex(body, SESSION_ID)

        pids = program_pids(self.root)
        self.assertEqual(len(pids), 1, pids)
        os.kill(pids[0], signal.SIGKILL)

        deadline = time.monotonic() + 30
        status, body = get(self.url, deadline)
        self.assertEqual(status, 200)
        self.assertRegex(body, SESSION_ID)
        new = program_pids(self.root)
        self.assertEqual(len(new), 1, new)
        self.assertNotEqual(new[0], pids[0])

        # Stopping the web server stops the program: two would fight over the I/O controller.
        self.stop_server()
        deadline = time.monotonic() + 10
        while program_pids(self.root) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(program_pids(self.root), [])


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BUILD = sys.argv.pop(1)
    unittest.main()
