#!/usr/bin/env python3
"""The board tools against the register stand-in of a board root: the root's "dev/mem" file holds the
registers at their physical addresses and "var/log/regs.log" notes every write with its time."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("CORVANTA_BUILD", os.path.join(TOP, "build"))
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

GPBR1 = 0xFFFFFD64
B2_COUNTER = 0xF80480C0
PIOE = {0xFFFFFA00: "PER", 0xFFFFFA10: "OER", 0xFFFFFA30: "SODR", 0xFFFFFA34: "CODR"}


class BoardToolsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = subprocess.check_output(
            [os.path.join(TOP, "scripts/mkroot"), os.path.join(self.tmp.name, "root")], text=True).strip()

    def tearDown(self):
        self.tmp.cleanup()

    def run_tool(self, tool, *args, user=None):
        cmd = (NOBODY if user == "nobody" else []) + [os.path.join(BUILD, "tools/board", tool), *args]
        env = dict(os.environ, CORVANTA_ROOT=self.root)
        r = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=30)
        return r.returncode, r.stdout, r.stderr

    def reg(self, address):
        with open(os.path.join(self.root, "dev/mem"), "rb") as f:
            f.seek(address)
            return struct.unpack("<I", f.read(4))[0]

    def set_reg(self, address, value):
        with open(os.path.join(self.root, "dev/mem"), "r+b") as f:
            f.seek(address)
            f.write(struct.pack("<I", value))

    def writes(self):
        path = os.path.join(self.root, "var/log/regs.log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [(int(a, 16), int(v, 16), int(ms)) for a, v, ms in (line.split() for line in f)]

    def test_startcount_sets_and_prints_the_counter(self):
        cases = [  # (arguments, status, output, register afterwards)
            (["0x10"], 0, "16\n", 16),
            ([], 0, "16\n", 16),
            (["010"], 0, "8\n", 8),
            (["4294967295"], 0, "4294967295\n", 0xFFFFFFFF),
            (["0"], 0, "0\n", 0),
            (["abc"], 1, "", 0),
            (["-1"], 1, "", 0),
            (["12x"], 1, "", 0),
            (["4294967296"], 1, "", 0),
        ]
        for args, status, out, register in cases:
            with self.subTest(args=args):
                got = self.run_tool("startcount", *args)
                self.assertEqual(got[:2], (status, out))
                if status:
                    self.assertEqual(got[2], f"usage: {os.path.join(BUILD, 'tools/board/startcount')} <vaule>\n")
                self.assertEqual(self.reg(GPBR1), register)

    def test_startcount_checks_its_arguments_before_the_user_and_the_user_before_the_registers(self):
        tool = os.path.join(BUILD, "tools/board/startcount")
        self.assertEqual(self.run_tool("startcount", "1", "2", user="nobody"), (1, "", f"usage: {tool} <vaule>\n"))
        self.assertEqual(self.run_tool("startcount", "5", user="nobody"), (1, "No root access rights !\n", ""))
        self.assertEqual(self.reg(GPBR1), 0)
        self.assertEqual(self.writes(), [])
        for t in ("hardreset", "hardreset-b2"):
            self.assertEqual(self.run_tool(t, user="nobody"), (1, "No root access rights !\n", ""), t)
        for t in ("iocboot", "iocrun"):
            self.assertEqual(self.run_tool(t, user="nobody"), (1, "", "No root access rights !\n"), t)
        self.assertEqual(self.writes(), [])

    def test_no_memory_device_maps_nothing(self):
        os.unlink(os.path.join(self.root, "dev/mem"))
        for t in ("startcount", "startcount-b2", "hardreset", "iocboot", "iocrun"):
            self.assertEqual(self.run_tool(t), (1, "Can't map memory !\n", "open of /dev/mem fail !\n"), t)
        self.assertFalse(os.path.exists(os.path.join(self.root, "dev/mem")))

    def test_startcount_b2_keeps_two_bcd_digits_under_the_marker(self):
        self.assertEqual(self.run_tool("startcount-b2"), (0, "0\n", ""))
        self.set_reg(B2_COUNTER, 0x000023)  # digits without the marker
        self.assertEqual(self.run_tool("startcount-b2"), (0, "0\n", ""))
        cases = [  # (argument, output, register afterwards)
            ("75", "59\n", 0x115559),
            ("0", "0\n", 0x115500),
            ("23", "23\n", 0x115523),
            (None, "23\n", 0x115523),
            ("-5", "59\n", 0x115559),
            ("59", "59\n", 0x115559),
        ]
        for arg, out, register in cases:
            with self.subTest(arg=arg):
                args = [] if arg is None else [arg]
                self.assertEqual(self.run_tool("startcount-b2", *args), (0, out, ""))
                self.assertEqual(self.reg(B2_COUNTER), register)
        self.assertEqual(self.reg(GPBR1), 0, "the first board's register is not the second's")

    def test_hardreset_flushes_then_writes_the_reset_command(self):
        procs = {}
        for tool in ("hardreset", "hardreset-b2"):
            env = dict(os.environ, CORVANTA_ROOT=self.root)
            procs[tool] = subprocess.Popen([os.path.join(BUILD, "tools/board", tool)], env=env,
                                           stdout=subprocess.PIPE, text=True)
        for tool, p in procs.items():
            out, _ = p.communicate(timeout=30)
            self.assertEqual((p.returncode, out),
                             (0, "Flush file system buffers (sync).\nSystem reset...\n"), tool)
        self.assertEqual(self.reg(0xFFFFFD00), 0xA500000D)
        self.assertEqual(self.reg(0xF8048000), 0xA5000001)
        self.assertEqual(sorted((a, v) for a, v, _ in self.writes()),
                         [(0xF8048000, 0xA5000001), (0xFFFFFD00, 0xA500000D)])

    def check_restart(self, tool, high, low, pe9, pe10):
        self.assertEqual(self.run_tool(tool), (0, "", ""))
        writes = self.writes()
        self.assertEqual([(PIOE[a], v) for a, v, _ in writes],
                         [("PER", 0x700), ("OER", 0x700), ("SODR", high), ("CODR", low), ("CODR", 0x100),
                          ("SODR", 0x100)])
        self.assertGreaterEqual(writes[-1][2] - writes[-2][2], 500, "the reset line is low for half a second")
        levels = 0
        for a, v, _ in writes:
            if PIOE[a] == "SODR":
                levels |= v
            elif PIOE[a] == "CODR":
                levels &= ~v
        self.assertEqual((bool(levels & 0x100), bool(levels & 0x200), bool(levels & 0x400)), (True, pe9, pe10))

    def test_iocboot_restarts_the_io_controller_into_its_boot_loader(self):
        self.check_restart("iocboot", 0x300, 0x400, pe9=True, pe10=False)

    def test_iocrun_restarts_the_io_controller_from_its_flash(self):
        self.check_restart("iocrun", 0x100, 0x600, pe9=False, pe10=False)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        BUILD = sys.argv.pop(1)
    unittest.main()
