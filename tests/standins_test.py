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
            ("/usr/bin/killall", ["-USR1", "ssv-web-panel"], 1),  # no panel runs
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

    def archive(self, board_path, members):
        """A tar archive with members (name, kind, content or link target)."""
        import io
        with tarfile.open(self.p(board_path), "w") as t:
            for name, kind, data in members:
                info = tarfile.TarInfo(name)
                if kind == "file":
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
                else:
                    info.type = {"dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE,
                                 "hardlink": tarfile.LNKTYPE, "fifo": tarfile.FIFOTYPE}[kind]
                    info.linkname = data.decode() if data else ""
                    t.addfile(info)

    def set_files(self, board_dir):
        top = self.p(board_dir)
        out = {}
        for d, _, files in os.walk(top):
            for f in files:
                full = os.path.join(d, f)
                with open(full, "rb") as fh:
                    out[os.path.relpath(full, top)] = fh.read()
        return out

    def test_copy_never_destroys_a_set(self):
        sbin = "/usr/local/sbin/"
        self.write("/media/mmcp3/syscfg_1/num.dat", "one")
        self.write("/media/mmcp3/syscfg_1/syscfg.name", "Summer")
        self.check(sbin + "syscfg_copy.sh", ["syscfg_1", "syscfg_1"], 0, "")
        self.assertEqual(self.read("/media/mmcp3/syscfg_1/num.dat"), "one")
        # An upload set without its archive copies nothing.
        self.write("/media/mmcp3/syscfg/num.dat", "current")
        self.check(sbin + "syscfg_create_upload_dir.sh", [], 0, "")
        self.check(sbin + "syscfg_copy.sh", ["syscfg_upload", "syscfg"], 1, "")
        self.assertEqual(self.set_files("/media/mmcp3/syscfg"), {"num.dat": b"current"})
        # A copy replaces the destination's files and gives it its own archive.
        self.write("/media/mmcp3/syscfg_2/stale.dat", "old")
        self.check(sbin + "syscfg_copy.sh", ["syscfg_1", "syscfg_2"], 0, "")
        files = self.set_files("/media/mmcp3/syscfg_2")
        self.assertEqual(sorted(files), ["num.dat", "syscfg.name", "syscfg_2.bk5"])
        with tarfile.open(self.p("/media/mmcp3/syscfg_2/syscfg_2.bk5")) as t:
            self.assertEqual(sorted(n for n in t.getnames() if n not in (".", "./")), ["./num.dat", "./syscfg.name"])
        self.assertEqual(os.listdir(self.p("/media/mmcp3")).count("syscfg_2"), 1)
        self.assertEqual([d for d in os.listdir(self.p("/media/mmcp3")) if ".new." in d or ".old." in d], [])

    def test_upload_is_unpacked_safely(self):
        sbin = "/usr/local/sbin/"
        upload = "/media/mmcp3/syscfg_upload/syscfg_upload.bk5"
        good = [("./", "dir", b""), ("./num.dat", "file", b"values"), ("./enum.dat", "file", b"e")]
        rows = [
            ("archive of a set", good, 0, {"num.dat": b"values", "enum.dat": b"e"}),
            ("absolute path", good + [("/tmp/evil", "file", b"x")], 1, None),
            ("parent folder", good + [("../evil", "file", b"x")], 1, None),
            ("parent inside", good + [("./a/../../evil", "file", b"x")], 1, None),
            ("symbolic link", good + [("./link", "symlink", b"/etc/passwd")], 1, None),
            ("hard link", good + [("./hard", "hardlink", b"/etc/passwd")], 1, None),
            ("fifo", good + [("./pipe", "fifo", b"")], 1, None),
            ("not an archive", None, 1, None),
        ]
        for label, members, status, files in rows:
            with self.subTest(label):
                self.write("/media/mmcp3/syscfg/num.dat", "current")
                for f in os.listdir(self.p("/media/mmcp3/syscfg")):
                    if f != "num.dat":
                        os.remove(os.path.join(self.p("/media/mmcp3/syscfg"), f))
                self.check(sbin + "syscfg_create_upload_dir.sh", [], 0, "")
                if members is None:
                    self.write(upload, "just text\n")
                else:
                    self.archive(upload, members)
                self.check(sbin + "syscfg_copy.sh", ["syscfg_upload", "syscfg"], status, "")
                got = self.set_files("/media/mmcp3/syscfg")
                if files is None:
                    self.assertEqual(got, {"num.dat": b"current"})
                else:
                    self.assertEqual({k: v for k, v in got.items() if k != "syscfg.bk5"}, files)
                    self.assertIn("syscfg.bk5", got)
                self.assertFalse(os.path.exists(self.p("/media/mmcp3/evil")))
                self.assertFalse(os.path.exists(self.p("/media/evil")))

    def test_outside_a_root_nothing_runs(self):
        r = subprocess.run([self.p("/usr/bin/killall"), "-USR1", "x"], env={"PATH": FIXED_PATH},
                           capture_output=True, text=True, timeout=30)
        self.assertNotEqual(r.returncode, 0)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        sys.argv.pop(1)
    unittest.main()
