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
LAN = "192.168.1.50"
JSON = "application/json; charset=UTF-8"
PANEL = "127.0.0.1"
# Remote users 1-4 and the option bit of the level each is given (bit 1: level 0, bit 2: level 1 ...).
USERS = {0: ("user1", "kqzt1", "35.5248.value", "2"), 1: ("user2", "kqzt2", "35.5249.value", "4"),
         3: ("user3", "kqzt3", "35.5250.value", "16"), 5: ("user4", "kqzt4", "35.5251.value", "64")}


class JsonAttackTest(unittest.TestCase):
    setUp = proto.FcgiProtocolTest.setUp
    tearDown = proto.FcgiProtocolTest.tearDown
    request = proto.FcgiProtocolTest.request

    def raw_post(self, remote, sid, body, length=None, server=proto.SERVER, content_type=JSON, headers=None):
        """One POST; returns (head, text) of the answer."""
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        env = {"REMOTE_ADDR": remote, "SERVER_ADDR": server, "REQUEST_METHOD": "POST",
               "QUERY_STRING": f"sid={sid}" if sid else "", "SERVER_PORT": "80", "SCRIPT_NAME": "/",
               "CONTENT_TYPE": content_type, "CONTENT_LENGTH": str(len(data) if length is None else length)}
        env.update(headers or {})
        r = subprocess.run([proto.CGI_FCGI, "-bind", "-connect", self.socket], env=env, input=data,
                           capture_output=True, timeout=60)
        out = r.stdout.decode(errors="replace")
        head, _, text = out.partition("\r\n\r\n")
        return head, text

    def post(self, remote, sid, body, length=None, server=proto.SERVER, headers=None):
        """One JSON request; returns the reply object (None when the program sent none)."""
        head, text = self.raw_post(remote, sid, body, length, server, headers=headers)
        self.assertIn("application/json", head)
        return json.loads(text) if text.strip() else None

    def login(self, remote, user, password):
        """Logs a new session of remote in; returns the reply and the id the login handed out."""
        sid = self.session(remote)
        reply = self.post(remote, sid, {"set": {"9.0.user": user, "9.0.pass": password}})
        return reply, sid, reply.get("sid")

    def logout(self, remote, sid):
        reply = self.post(remote, sid, {"set": {"23.0.0": "logout"}})
        self.assertEqual(reply["status"]["code"], 113)
        self.assertEqual(self.post(remote, sid, {"get": []})["status"]["code"], 113, "the id is dead")

    def set_users(self):
        """The panel (all levels open while codes are off) gives remote users 1-4 their levels."""
        panel = self.session(PANEL, server=PANEL)
        for _, _, key, bit in USERS.values():
            reply = self.post(PANEL, panel, {"set": {key: bit}}, server=PANEL)
            self.assertEqual(reply["status"]["code"], 0, key)
        return panel

    def ph(self, panel):
        return self.post(PANEL, panel, {"get": ["34.3001.value"]}, server=PANEL)["data"]["34.3001.value"]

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

        reply, _, guest = self.login(WAN, "user1", "kqzt1")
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

    def test_setters_need_the_level_of_the_menus_showing_the_item(self):
        self.set_users()
        # (what, set, the least level that may do it); every one is shown only in level-3 menus
        # or is a secret of a level, whatever the item's own level.
        cases = [
            ("another user's level above one's own", {"35.5249.value": "64"}, 6),
            ("one's own level raised", "own", 6),
            ("level-5 user's password", {"37.10520.value": "guessed"}, 5),
            ("master code", {"42.8003.value": "1234"}, 4),
            ("netmask", {"38.10538.value": "0.0.0.0"}, 3),
            ("level-3 parameter", {"34.3169.value": "5.0"}, 3),
            ("remote user's level in a level-3 menu", {"35.5248.value": "4"}, 3),
        ]
        for level in (0, 1, 3):
            user, password, own_key, _ = USERS[level]
            for remote in (LAN, WAN):
                reply, _, sid = self.login(remote, user, password)
                self.assertEqual(reply["status"]["code"], 0, (user, remote))
                before = self.settled_card()
                for label, body, needed in cases:
                    if level >= needed:
                        continue  # allowed: shown below for level 5
                    if body == "own":
                        body = {own_key: "64"}
                    with self.subTest(f"level {level} from {remote}: {label}"):
                        reply = self.post(remote, sid, {"set": body})
                        self.assertNotEqual(reply["status"]["code"], 0)
                after = self.settled_card()
                self.assertEqual({k for k in after if after[k] != before.get(k)}, set(), (level, remote))
                self.logout(remote, sid)
        # The level-5 user may change the level-3 parameter and another user's password.
        reply, _, sid = self.login(LAN, "user4", "kqzt4")
        for body in ({"34.3169.value": "5.0"}, {"37.10519.value": "newpass3"}):
            self.assertEqual(self.post(LAN, sid, {"set": body})["status"]["code"], 0, body)

    def test_a_foreign_page_cannot_set_anything_on_the_panel(self):
        panel = self.set_users()
        start = self.settled_card()
        host = {"HTTP_HOST": "127.0.0.1"}
        refused = [
            ("no session id", None, JSON, host),
            ("type that only contains JSON", panel, "text/plain;application/json", host),
            ("Origin of a file page", panel, JSON, dict(host, HTTP_ORIGIN="null")),
            ("Origin of another site", panel, JSON, dict(host, HTTP_ORIGIN="http://attacker.example")),
            ("Origin on another port", panel, JSON, dict(host, HTTP_ORIGIN="http://127.0.0.1:81")),
        ]
        for label, sid, ctype, headers in refused:
            with self.subTest(label):
                head, text = self.raw_post(PANEL, sid, {"set": {"34.3001.value": "7.45"}}, server=PANEL,
                                           content_type=ctype, headers=headers)
                if sid is None:
                    self.assertEqual(json.loads(text)["status"]["code"], 113)
                elif "HTTP_ORIGIN" in headers:
                    self.assertIn("403", head)
        self.assertEqual(self.settled_card(), start)
        # The panel's own page, which names the device as its origin, still sets it.
        reply = self.post(PANEL, panel, {"set": {"34.3001.value": "7.45"}}, server=PANEL,
                          headers=dict(host, HTTP_ORIGIN="http://127.0.0.1"))
        self.assertEqual(reply["status"]["code"], 0)
        self.assertEqual(reply["data"].get("34.3001.value", "7.45"), "7.45")
        self.assertNotEqual(self.settled_card(), start)

    def test_a_fixed_session_id_is_useless_after_login(self):
        self.set_users()
        attacker = self.session(WAN)
        # The victim, elsewhere, logs in on the attacker's id: the id is not the victim's.
        reply = self.post(LAN, attacker, {"set": {"9.0.user": "user3", "9.0.pass": "kqzt3"}})
        self.assertEqual(reply["status"]["code"], 113)
        # A victim behind the attacker's own address: the login hands out a new id.
        reply = self.post(WAN, attacker, {"set": {"9.0.user": "user3", "9.0.pass": "kqzt3"}})
        self.assertEqual(reply["status"]["code"], 0)
        self.assertNotEqual(reply["sid"], attacker)
        self.assertEqual(self.post(WAN, attacker, {"get": ["34.3001.value"]})["status"]["code"], 113)
        self.assertEqual(self.post(WAN, reply["sid"], {"get": ["34.3001.value"]})["data"],
                         {"34.3001.value": "7.20"})
        # The new id works from its own address only.
        self.assertEqual(self.post(LAN, reply["sid"], {"get": ["34.3001.value"]})["status"]["code"], 113)

    def test_lockout_holds(self):
        self.set_users()
        # A right login of a low account between the guesses does not reset the count.
        sid = self.session(WAN)
        for n in range(6):
            self.post(WAN, sid, {"set": {"9.0.user": "user3", "9.0.pass": f"wrong{n}"}})
            reply = self.post(WAN, sid, {"set": {"9.0.user": "user1", "9.0.pass": "kqzt1"}})
            sid = reply.get("sid", sid)
        self.assertNotEqual(reply["status"]["code"], 0, "the address is blocked")
        self.logout(WAN, sid)
        # Guesses at one user from 50 addresses: the user is blocked after five.
        for n in range(50):
            remote = f"203.0.113.{100 + n}"
            self.post(remote, self.session(remote), {"set": {"9.0.user": "user4", "9.0.pass": f"guess{n}"}})
        reply, _, _ = self.login("198.51.100.7", "user4", "kqzt4")
        self.assertNotEqual(reply["status"]["code"], 0, "the user is blocked")
        reply, _, sid = self.login("198.51.100.8", "user2", "kqzt2")
        self.assertEqual(reply["status"]["code"], 0, "another user is not")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        wui.BUILD = sys.argv.pop(1)
        proto.wui.BUILD = wui.BUILD
    unittest.main()
