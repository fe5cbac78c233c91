#!/usr/bin/env python3
"""The program as the web server starts it serves Modbus TCP on the port of CORVANTA_MODBUS_PORT: mbpoll
reads the simulated pool's pH and the flow alarm, which the simulator's flow switch raises; before listening
the program asks the root's fuser to end whatever held the port."""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wui_lighttpd_test as wui  # noqa: E402

CGI_FCGI = "/usr/bin/cgi-fcgi"


def mbpoll(port, kind, address):
    """One read with PDU addressing (the address is the item id): the value, or mbpoll's output."""
    r = subprocess.run(["mbpoll", "-m", "tcp", "-p", str(port), "-a", "1", "-t", kind, "-0", "-r", str(address),
                        "-c", "1", "-1", "-o", "2", "127.0.0.1"], capture_output=True, text=True, timeout=30)
    m = re.search(rf"^\[{address}\]:\s+(-?\d+)", r.stdout, re.M)
    return int(m.group(1)) if m else r.stdout + r.stderr


class MbserverProgramTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = subprocess.check_output(
            [os.path.join(wui.TOP, "scripts/mkroot"), os.path.join(self.tmp.name, "root"), wui.BUILD], text=True
        ).strip()
        self.iocsim = subprocess.Popen([os.path.join(wui.BUILD, "platform/iocsim/iocsim"), self.root, "pool"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not (os.path.islink(os.path.join(self.root, "dev/ttyAT2")) and
                   os.path.exists(os.path.join(self.root, "var/run/iocsim.sock"))):
            self.assertLess(time.monotonic(), deadline, "the simulator did not start")
            time.sleep(0.05)
        self.port = wui.free_port()
        env = dict(os.environ, CORVANTA_MODBUS_PORT=str(self.port))
        subprocess.run([CGI_FCGI, "-start", "-connect", os.path.join(self.root, "var/run/wui-test.sock"),
                        os.path.join(self.root, "www/cgi-bin/wui-fcgi")], check=True, timeout=30, env=env)

    def tearDown(self):
        for pid in wui.program_pids(self.root):
            os.kill(pid, signal.SIGKILL)
        self.iocsim.terminate()
        try:
            self.iocsim.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.iocsim.kill()
        self.tmp.cleanup()

    def sim(self, line):
        """One command to the simulator's control socket; its first answer line."""
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(10)
            s.connect(os.path.join(self.root, "var/run/iocsim.sock"))
            s.sendall(line.encode() + b"\n")
            return s.recv(4096).decode()

    def wait_value(self, kind, address, accept, limit_s):
        deadline = time.monotonic() + limit_s
        value = None
        while time.monotonic() < deadline:
            value = mbpoll(self.port, kind, address)
            if isinstance(value, int) and accept(value):
                return value
            time.sleep(0.5)
        self.fail(f"register {address}: {value!r}")

    def test_mbpoll_reads_the_ph_and_the_flow_alarm(self):
        ph = self.wait_value("3", 4001, lambda v: 600 <= v <= 850, 60)
        self.assertTrue(600 <= ph <= 850, ph)
        with open(os.path.join(self.root, "var/log/calls.log")) as f:
            self.assertIn(f"fuser\t-k\t{self.port}/tcp", f.read().splitlines())
        self.assertEqual(mbpoll(self.port, "1", 2003), 0)
        self.sim("digital 0 1")  # the flow switch opens
        self.wait_value("1", 2003, lambda v: v == 1, 60)
        self.assertIn("Illegal data address", str(mbpoll(self.port, "1", 2051)))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        wui.BUILD = sys.argv.pop(1)
    unittest.main()
