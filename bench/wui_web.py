#!/usr/bin/env python3
"""Requests per second through lighttpd with wrk: the empty FastCGI answer (the floor), the
home page's JSON poll, a standard menu page and the static style sheet, behind the same server
in the same run. The kinds take turns round after round, so that the machine's noise falls on
all of them alike; the figures are the medians of the rounds and each kind's ratio to the
floor (above 1: slower than the floor).
Usage: bench/wui_web.py [BUILD] [SECONDS PER MEASUREMENT] [ROUNDS]"""
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests"))
import wui_lighttpd_test as wui  # noqa: E402

POLL = ('{"get":["40.0.now","41.0.now","13.16001.pointer","13.16001.color","13.16001.text1",'
        '"13.16001.text2","14.16601.mode","14.16601.state","14.16601.value","14.16601.level"]}')
CONNECTIONS = (1, 8)


def wrk(url, seconds, connections, script=None):
    """Requests per second of one wrk run; non-2xx answers make the run fail."""
    cmd = ["wrk", "-t", "1", "-c", str(connections), "-d", f"{seconds}s", "--latency", url]
    if script:
        cmd[1:1] = ["-s", script]
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    if "Non-2xx" in out:
        raise SystemExit(f"wrk got error answers from {url}:\n{out}")
    return float(re.search(r"Requests/sec:\s+([0-9.]+)", out).group(1))


def post_script(tmp, name, body):
    path = os.path.join(tmp, f"{name}.lua")
    with open(path, "w") as f:
        f.write('wrk.method = "POST"\n'
                'wrk.headers["Content-Type"] = "application/json; charset=UTF-8"\n'
                f"wrk.body = '{body}'\n")
    return path


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else wui.BUILD)
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    with tempfile.TemporaryDirectory() as tmp:
        root = subprocess.check_output([os.path.join(TOP, "scripts/mkroot"), os.path.join(tmp, "root"), build],
                                       text=True).strip()
        iocsim = subprocess.Popen([os.path.join(build, "platform/iocsim/iocsim"), root, "pool"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port = wui.free_port()
        conf = os.path.join(tmp, "lighttpd.conf")
        base = subprocess.check_output([os.path.join(TOP, "scripts/lighttpd-conf"), root, str(port)], text=True)
        # "/empty/" must be matched before the program's "/".
        with open(conf, "w") as f:
            f.write(base.replace('fastcgi.server = ( "/" =>', 'fastcgi.server = ( "/empty/" => ( ( '
                                 f'"socket" => "{root}/var/run/empty.socket", "bin-path" => "{build}/bench/wui_fcgi_empty", '
                                 '"max-procs" => 1, "check-local" => "disable" ) ), "/" =>'))
        server = subprocess.Popen([wui.LIGHTTPD, "-D", "-f", conf])
        try:
            _, page = wui.get(f"http://127.0.0.1:{port}/?agent=pc", time.monotonic() + 60)
            sid = re.search(r'data-sid="([A-Za-z0-9]{32})"', page).group(1)
            # The datalog prepares its files at the start: measure once it has.
            ready = os.path.join(root, "var/run/normal_op")
            deadline = time.monotonic() + 90
            while not os.path.exists(ready) and time.monotonic() < deadline:
                time.sleep(0.5)
            url = f"http://127.0.0.1:{port}"
            poll = post_script(tmp, "poll", POLL)
            kinds = {
                "floor": (f"{url}/empty/", None),
                "poll": (f"{url}/?sid={sid}", poll),
                "page": (f"{url}/?sid={sid}&cmd=1.1005.0", None),
                "static": (f"{url}/style/common.css", None),
            }
            rates = {(k, c): [] for k in kinds for c in CONNECTIONS}
            for _ in range(rounds):
                for c in CONNECTIONS:
                    for kind, (target, script) in kinds.items():
                        rates[(kind, c)].append(wrk(target, seconds, c, script))
            for c in CONNECTIONS:
                floor = statistics.median(rates[("floor", c)])
                for kind in kinds:
                    median = statistics.median(rates[(kind, c)])
                    print(f"{c} connection(s) {kind:6}: {median:9.0f} requests/s, "
                          f"floor/{kind} {floor / median:5.2f}")
        finally:
            server.terminate()
            server.wait(timeout=10)
            for pid in wui.program_pids(root):
                os.kill(pid, signal.SIGKILL)
            iocsim.terminate()
            iocsim.wait(timeout=10)


if __name__ == "__main__":
    main()
