#!/usr/bin/env python3
"""Every stand-in of the board's scripts and programs, run once in a board root laid out by
scripts/mkroot the way the controller runs them: its answer (exit status, output, state
files) and its line in the root's call log."""
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXED_PATH = "/bin:/sbin:/usr/bin:/usr/sbin:/usr/local/bin:/usr/local/sbin"


def decode(line):
    """A call-log line: tab-separated arguments, with \\\\, \\t and \\n escaped."""
    args, cur, i = [], "", 0
    while i < len(line):
        c = line[i]
        if c == "\t":
            args.append(cur)
            cur = ""
        elif c == "\\" and i + 1 < len(line):
            i += 1
            cur += {"t": "\t", "n": "\n"}.get(line[i], line[i])
        else:
            cur += c
        i += 1
    args.append(cur)
    return args


class StandInTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = subprocess.check_output(
            [os.path.join(TOP, "scripts/mkroot"), os.path.join(self.tmp.name, "root")], text=True).strip()

    def tearDown(self):
        self.tmp.cleanup()

    def p(self, board_path):
        return self.root + board_path

    def write(self, board_path, text):
        os.makedirs(os.path.dirname(self.p(board_path)), exist_ok=True)
        with open(self.p(board_path), "w") as f:
            f.write(text)

    def read(self, board_path):
        with open(self.p(board_path)) as f:
            return f.read()

    def calls(self):
        log = self.p("/var/log/calls.log")
        return self.read("/var/log/calls.log").splitlines() if os.path.exists(log) else []

    def run_standin(self, program, *args):
        """Runs program (a board path, or a name found on the runner's PATH) as the command
        runner would; answers (status, stdout, the call-log lines it added)."""
        before = self.calls()
        exe = self.p(program) if program.startswith("/") else program
        env = {"HOME": "/home/root", "LOGNAME": "root", "CORVANTA_ROOT": self.root,
               "PATH": f"{self.root}/bin:{FIXED_PATH}"}
        r = subprocess.run([exe, *args], env=env, capture_output=True, text=True, timeout=30)
        after = self.calls()
        return r.returncode, r.stdout, [decode(l) for l in after[len(before):]]

    def check(self, program, args, status, stdout=None):
        rc, out, calls = self.run_standin(program, *args)
        self.assertEqual(calls, [[os.path.basename(program), *args]])
        self.assertEqual(rc, status, out)
        if stdout is not None:
            self.assertEqual(out, stdout)
        return out

    def test_recorders(self):
        rows = [
            ("/usr/local/sbin/ssv_tscalib", [], 0),
            ("/usr/local/sbin/update-fw.sh", ["reboot"], 0),
            ("/usr/local/sbin/syscfg_update.sh", [], 0),
            ("/etc/init.d/x-server.sh", ["restart"], 0),
            ("/etc/init.d/web-browser.sh", ["restart"], 0),
            ("/usr/bin/killall", ["-USR1", "ssv-web-panel"], 0),
            ("/usr/bin/fuser", ["-k", "502/tcp"], 0),
            ("reboot", [], 0),
            ("/usr/sbin/clock", ["-u", "-s"], 0),
        ]
        for program, args, status in rows:
            with self.subTest(program=program):
                self.check(program, args, status, "")

    def test_network(self):
        net = "/usr/local/sbin/ssv_network"
        self.write("/var/run/ssv_network.used", "192.168.0.150\n")
        out = self.check(net, ["getip"], 0)
        keys = [line.split()[0] for line in out.splitlines()]
        self.assertEqual(keys, ["address", "netmask", "gateway", "dns-srv"])
        self.check(net, ["conf", "10.0.0.7", "255.255.0.0", "10.0.0.1", "10.0.0.2"], 0, "")
        self.check(net, ["getip"], 0, "address 10.0.0.7\nnetmask 255.255.0.0\ngateway 10.0.0.1\ndns-srv 10.0.0.2\n")
        for address, status in [("10.0.0.57", 0), ("10.0.0.7", 1), ("192.168.0.150", 1)]:
            with self.subTest(address=address):
                self.check(net, ["check", address], status, "")

    def test_openvpn_state(self):
        for args, state in [(["start"], "13"), (["stop"], "10"), (["conf", "https://x.invalid/c", "123", "abc234"], "15"),
                            (["delete", "123", "abc234"], "27")]:
            with self.subTest(args=args):
                self.check("/usr/local/sbin/ssv_openvpn", args, 0, "")
                self.assertEqual(self.read("/var/run/openvpn.state").strip(), state)

    def test_remount_clock_ntpclient_startcount_mount(self):
        self.check("remount", ["rw"], 0, "")
        self.assertEqual(self.read("/var/run/remount.state").strip(), "rw")
        self.check("/usr/sbin/clock", ["-t031412302025.45"], 0, "")
        self.assertEqual(self.read("/var/run/hwclock").strip(), "031412302025.45")
        self.write("/var/run/ntpclient.skew", "-2500000.0\n")
        out = self.check("ntpclient", ["-h", "pool.ntp.invalid", "-c", "1"], 0)
        self.assertEqual(float(out.split()[4]), -2500000.0)
        self.check("/usr/local/sbin/startcount", ["0x10"], 0, "16\n")
        self.check("/usr/local/sbin/startcount", [], 0, "16\n")
        self.check("/usr/local/sbin/startcount", ["0"], 0, "0\n")
        self.check("/usr/local/sbin/startcount", ["1", "2"], 1, "")
        self.check("mount", ["/dev/sda1", "/media/usb"], 32, "")  # no stick
        self.write("/dev/sda1", "")
        self.check("mount", ["/dev/sda1", "/media/usb"], 0, "")
        self.assertIn(f"{self.root}/media/usb", self.check("mount", [], 0))

    def test_configuration_sets(self):
        sbin = "/usr/local/sbin/"
        self.write("/media/mmcp3/syscfg/num.dat", "values")
        for name, status in [("syscfg", 0), ("syscfg_1", 1), ("../etc", 2)]:
            with self.subTest(name=name):
                self.check(sbin + "syscfg_available_on_sd.sh", [name], status, "")
        self.check(sbin + "syscfg_copy.sh", ["syscfg", "syscfg_usb_2"], 0, "")
        self.assertEqual(self.read("/media/usb/syscfg_usb_2/num.dat"), "values")
        self.check(sbin + "syscfg_available_on_usb.sh", ["syscfg_usb_2"], 0, "")
        self.check(sbin + "syscfg_available_on_usb.sh", ["syscfg"], 2, "")
        self.check(sbin + "syscfg_copy.sh", ["syscfg", "/tmp"], 2, "")
        name = self.p("/media/usb/syscfg_usb_2/syscfg.name")
        self.check(sbin + "file_exists.sh", [name], 1, "")
        self.write("/media/usb/syscfg_usb_2/syscfg.name", "Summer")
        self.check(sbin + "file_exists.sh", [name], 0, "")
        self.check(sbin + "file_exists.sh", ["/etc/passwd"], 2, "")  # outside the root
        self.check(sbin + "syscfg_delete.sh", ["syscfg_usb_2"], 0, "")
        self.assertFalse(os.path.exists(self.p("/media/usb/syscfg_usb_2")))
        self.check(sbin + "syscfg_tar.sh", [], 0, "")
        with tarfile.open(self.p("/media/mmcp3/syscfg/syscfg.bk5")) as t:
            self.assertIn("./num.dat", t.getnames())
        self.check(sbin + "syscfg_create_upload_dir.sh", [], 0, "")
        self.assertTrue(os.path.isdir(self.p("/media/mmcp3/syscfg_upload")))

    def test_outside_a_root_nothing_runs(self):
        r = subprocess.run([self.p("/usr/bin/killall"), "-USR1", "x"], env={"PATH": FIXED_PATH},
                           capture_output=True, text=True, timeout=30)
        self.assertNotEqual(r.returncode, 0)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        sys.argv.pop(1)
    unittest.main()
