#!/usr/bin/env python3
"""Polls per second through lighttpd: the program answering the home page's poll for the
panel's session, against an empty FastCGI answer behind the same server in the same run.
The ratio of the two rates is the figure; the rates themselves depend on the machine.
Usage: bench/wui_json_polls.py [BUILD] [SECONDS]"""
import http.client
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests"))
import wui_lighttpd_test as wui  # noqa: E402

BODY = json.dumps({"get": ["40.0.now", "41.0.now", "13.16001.pointer", "13.16001.color", "13.16001.text1",
                           "13.16001.text2", "14.16601.mode", "14.16601.state", "14.16601.value",
                           "14.16601.level"]})


def rate(port, path, seconds):
    """Polls per second over one kept-alive connection."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    headers = {"Content-Type": "application/json; charset=UTF-8"}
    count, end = 0, time.monotonic() + seconds
    while time.monotonic() < end:
        conn.request("POST", path, body=BODY, headers=headers)
        reply = conn.getresponse().read()
        if not reply.strip().endswith(b"}"):
            raise SystemExit(f"bad answer from {path}: {reply[:200]!r}")
        count += 1
    conn.close()
    return count / seconds


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else wui.BUILD
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as tmp:
        root = subprocess.check_output([os.path.join(TOP, "scripts/mkroot"), os.path.join(tmp, "root"), build],
                                       text=True).strip()
        iocsim = subprocess.Popen([os.path.join(build, "platform/iocsim/iocsim"), root, "pool"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port = wui.free_port()
        conf = os.path.join(tmp, "lighttpd.conf")
        base = subprocess.check_output([os.path.join(TOP, "scripts/lighttpd-conf"), root, str(port)], text=True)
        # "/empty" must be matched before the program's "/".
        with open(conf, "w") as f:
            f.write(base.replace('fastcgi.server = ( "/" =>', 'fastcgi.server = ( "/empty/" => ( ( '
                                 f'"socket" => "{root}/var/run/empty.socket", "bin-path" => "{build}/bench/wui_fcgi_empty", '
                                 '"max-procs" => 1, "check-local" => "disable" ) ), "/" =>'))
        server = subprocess.Popen([wui.LIGHTTPD, "-D", "-f", conf])
        try:
            _, page = wui.get(f"http://127.0.0.1:{port}/?agent=pc", time.monotonic() + 60)
            sid = re.search(r'data-sid="([A-Za-z0-9]{32})"', page).group(1)
            program = rate(port, f"/?sid={sid}", seconds)
            baseline = rate(port, "/empty/", seconds)
            print(f"program: {program:.0f} polls/s, empty answer: {baseline:.0f} polls/s, "
                  f"ratio {program / baseline:.2f}")
        finally:
            server.terminate()
            server.wait(timeout=10)
            for pid in wui.program_pids(root):
                os.kill(pid, signal.SIGKILL)
            iocsim.terminate()
            iocsim.wait(timeout=10)


if __name__ == "__main__":
    main()
