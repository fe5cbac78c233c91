#!/usr/bin/env python3
"""A browser on the LAN, as scripts/run serves it with CORVANTA_LISTEN=0.0.0.0: in a network
namespace of its own the machine has the address 192.0.2.10 (on a veth pair) beside loopback; a browser that
comes from that address gets the login page and logs in, while loopback stays the panel."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import remote_test  # noqa: E402

LAN_ADDRESS = "192.0.2.10"
IN_NAMESPACE = "CORVANTA_LAN_TEST_NETNS"


def enter_namespace():
    """Runs this test again inside a new network namespace with a LAN interface; its exit status."""
    setup = (f"ip link set lo up && ip link add lan0 type veth peer name lan1 && ip link set lan1 up && "
             f"ip addr add {LAN_ADDRESS}/24 dev lan0 && ip link set lan0 up")
    env = dict(os.environ, **{IN_NAMESPACE: "1"})
    return subprocess.run(["unshare", "--net", "--", "sh", "-c", f'{setup} && exec "$0" "$@"',
                           sys.executable, *sys.argv], env=env).returncode


class LanTest(remote_test.RemoteTest):
    remote = False
    listen = "0.0.0.0"
    viewport = harness.DESKTOP

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.base_url = cls.stack.url.replace("127.0.0.1", LAN_ADDRESS)

    def test_panel_stays_on_loopback(self):
        self.driver.get(self.stack.url)
        self.wait_page(lambda d: "login" not in d.find_element("tag name", "body").get_attribute("class").split(),
                       "the panel's window without a login")


if __name__ == "__main__":
    if os.environ.get(IN_NAMESPACE) != "1":
        if os.geteuid() != 0:
            print("skipped: a network namespace of its own needs root")
            sys.exit(0)
        sys.exit(enter_namespace())
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        harness.BUILD = sys.argv.pop(1)
    unittest.main()
