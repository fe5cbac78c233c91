#!/usr/bin/env python3
"""JSON requests to the program's FastCGI socket from hand-set client addresses: what a
session may not change stays unchanged on the card, and what it may change does change."""
import hashlib
import json
import os
import re
import subprocess
import sys
import time
import unittest

import wui_fcgi_protocol_test as proto
import wui_lighttpd_test as wui

WAN = proto.WAN
JSON = "application/json; charset=UTF-8"


class JsonAttackTest(unittest.TestCase):
    setUp = proto.FcgiProtocolTest.setUp
    tearDown = proto.FcgiProtocolTest.tearDown
    request = proto.FcgiProtocolTest.request

    def post(self, remote, sid, body, length=None, server=proto.SERVER):
        """One JSON request; returns the reply object (None when the program sent none)."""
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        env = {"REMOTE_ADDR": remote, "SERVER_ADDR": server, "REQUEST_METHOD": "POST",
               "QUERY_STRING": f"sid={sid}", "SERVER_PORT": "80", "SCRIPT_NAME": "/",
               "CONTENT_TYPE": JSON, "CONTENT_LENGTH": str(len(data) if length is None else length)}
        r = subprocess.run([proto.CGI_FCGI, "-bind", "-connect", self.socket], env=env, input=data,
                           capture_output=True, timeout=60)
        out = r.stdout.decode(errors="replace")
        head, _, text = out.partition("\r\n\r\n")
        self.assertIn("application/json", head)
        return json.loads(text) if text.strip() else None

    def card(self):
        """Hash of every stored file, once the program's pending saves had time to land."""
        folder = os.path.join(self.root, "media/mmcp3/syscfg")
        digest = {}
        for name in sorted(os.listdir(folder)):
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    digest[name] = hashlib.sha256(f.read()).hexdigest()
            except FileNotFoundError:
                digest[name] = "renamed while read"  # a save in progress: not settled yet
        return digest

    def settled_card(self):
        last, deadline = None, time.monotonic() + 5
        while True:
            now = self.card()
            if now == last or time.monotonic() > deadline:
                return now
            last = now
            time.sleep(0.5)

    def session(self, remote, server=proto.SERVER):
        _, sid = self.request(remote, "agent=pc", server=server)
        self.assertRegex(sid, "^[A-Za-z0-9]{32}$")
        return sid

    def test_refused_requests_change_nothing(self):
        # The panel is logged in: its own sets reach the card. It makes remote user 1 a
        # level-1 user (the option "level 1" of the user's level setting is bit 2).
        panel = self.session("127.0.0.1", server="127.0.0.1")
        start = self.settled_card()
        for key, value in [("34.3001.value", "7.05"), ("35.5248.value", "4")]:
            reply = self.post("127.0.0.1", panel, {"set": {key: value}}, server="127.0.0.1")
            self.assertEqual(reply["status"]["code"], 0, key)
        poll = self.post("127.0.0.1", panel, {"get": ["34.3001.value", "35.5248.value"]}, server="127.0.0.1")
        self.assertEqual(poll["data"], {"34.3001.value": "7.05", "35.5248.value": "4"})
        self.assertNotEqual(self.settled_card(), start)

        guest = self.session(WAN)
        reply = self.post(WAN, guest, {"set": {"9.0.user": "user1", "9.0.pass": "kqzt1"}})
        self.assertEqual(reply["status"]["code"], 0, reply)
        before = self.settled_card()
        # The destructive pop-up is not raised for the guest, so it is not its page.
        self.request(WAN, f"sid={guest}&cmd=7.12610.0")
        attacks = [
            ("level-3 parameter", {"set": {"34.3169.value": "5.0"}}, None, 255),
            ("level-3 setting", {"set": {"35.5248.value": "8"}}, None, 255),
            ("function not on its page", {"set": {"23.15001.0": "function"}}, None, 0),
            ("confirm a pop-up not shown", {"set": {"23.15001.0": "function", "23.15002.0": "function"}}, None, 0),
            ("shift of 40", {"set": {"35.5001.0": "40"}}, None, 255),
            ("body of 10 MB", b"{" + b" " * (10 * 1024 * 1024 - 2) + b"}", None, 101),
            ("announced 10 MB", b"{}", 10 * 1024 * 1024, 101),
        ]
        for label, body, length, code in attacks:
            with self.subTest(label):
                reply = self.post(WAN, guest, body, length)
                self.assertIsNotNone(reply)
                self.assertEqual(reply["data"], {})
                self.assertEqual(reply["status"]["code"], code)
        self.assertEqual(self.settled_card(), before)
        # Still logged in: the guest polls what it may see.
        poll = self.post(WAN, guest, {"get": ["34.3001.value"]})
        self.assertEqual(poll["data"], {"34.3001.value": "7.05"})

if __name__ == "__main__":
    if len(sys.argv) > 1:
        wui.BUILD = sys.argv.pop(1)
        proto.wui.BUILD = wui.BUILD
    unittest.main()
