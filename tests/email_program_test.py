#!/usr/bin/env python3
"""The program as the web server starts it mails a flow alarm: the panel sets the account and a
recipient by JSON, the simulator's flow switch opens, and the alarm's mail reaches a real SMTP
sink (tests/smtp_sink.py) on loopback."""
import base64
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wui_fcgi_protocol_test as proto  # noqa: E402

SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "smtp_sink.py")
# Option bits of the choices: security "none" and recipient "active" are each the first option.
SETTINGS_TEXT = {"37.10551.value": "pool@example.org", "37.10550.value": "secret",
                 "37.10541.value": "tech@example.org"}


class EmailProgramTest(unittest.TestCase):
    setUp = proto.FcgiProtocolTest.setUp
    tearDown = proto.FcgiProtocolTest.tearDown
    request = proto.FcgiProtocolTest.request

    def post(self, sid, body):
        data = json.dumps(body).encode()
        env = {"REMOTE_ADDR": "127.0.0.1", "SERVER_ADDR": "127.0.0.1", "REQUEST_METHOD": "POST",
               "QUERY_STRING": f"sid={sid}", "SERVER_PORT": "80", "SCRIPT_NAME": "/",
               "CONTENT_TYPE": "application/json", "CONTENT_LENGTH": str(len(data))}
        r = subprocess.run([proto.CGI_FCGI, "-bind", "-connect", self.socket], env=env, input=data,
                           capture_output=True, timeout=60)
        _, _, text = r.stdout.decode(errors="replace").partition("\r\n\r\n")
        return json.loads(text) if text.strip() else None

    def sim(self, line):
        import socket
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(10)
            s.connect(os.path.join(self.root, "var/run/iocsim.sock"))
            s.sendall(line.encode() + b"\n")
            return s.recv(4096).decode()

    def test_flow_alarm_arrives_as_a_mail(self):
        mails = tempfile.mkdtemp(dir=self.root)
        sink = subprocess.Popen(["/usr/bin/python3", SINK, "plain", mails])
        try:
            deadline = time.monotonic() + 20
            while not os.path.exists(os.path.join(mails, "port")):
                self.assertLess(time.monotonic(), deadline, "the sink did not start")
                time.sleep(0.1)
            with open(os.path.join(mails, "port")) as f:
                port = f.read().strip()
            _, sid = self.request("127.0.0.1", "agent=pc", server="127.0.0.1")
            settings = dict(SETTINGS_TEXT, **{"37.10548.value": f"127.0.0.1:{port}"})
            for key, value in settings.items():
                reply = self.post(sid, {"set": {key: value}})
                self.assertEqual(reply["status"]["code"], 0, (key, reply))
            for key in ("5463", "5106"):
                poll = self.post(sid, {"get": [f"35.{key}.value"]})
                self.assertIn(f"35.{key}.value", poll["data"], poll)
            for key, value in (("35.5463.value", "1"), ("35.5106.value", "1")):
                reply = self.post(sid, {"set": {key: value}})
                self.assertEqual(reply["status"]["code"], 0, (key, reply))
            self.sim("digital 0 1")  # the flow switch opens
            deadline = time.monotonic() + 120
            found = []
            while time.monotonic() < deadline and not found:
                found = [n for n in os.listdir(mails) if n.endswith(".eml")]
                time.sleep(0.5)
            self.assertTrue(found, "no mail arrived")
            with open(os.path.join(mails, sorted(found)[0]), "rb") as f:
                mail = f.read().decode()
            self.assertTrue(mail.startswith("tech@example.org\n"), mail[:80])
            subject = re.search(r"Subject: =\?UTF-8\?B\?([^?]*)\?=", mail).group(1)
            self.assertIn("flow", base64.b64decode(subject).decode().lower())
        finally:
            sink.terminate()
            sink.wait(timeout=10)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        proto.wui.BUILD = sys.argv.pop(1)
    unittest.main()
