#!/bin/bash
# CPU the controller takes while nobody uses it: the program under a fresh board root with the
# simulated I/O controller and the web server, one page request to start it, then SECONDS of
# idling measured per thread from the scheduler's own counters (nanoseconds on the CPU), as a
# share of one core. The first WARM seconds (the start, the datalog's preparation) are skipped.
# Usage: bench/idle_load.sh [BUILD] [SECONDS] [WARM]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
secs=${2:-60}
warm=${3:-30}
tmp=$(mktemp -d)
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])'; }
root=$("$top/scripts/mkroot" "$tmp/root" "$build")
port=$(free_port)
CORVANTA_MODBUS_PORT=$(free_port)
export CORVANTA_MODBUS_PORT
"$top/scripts/lighttpd-conf" "$root" "$port" > "$tmp/lighttpd.conf"
"$build/platform/iocsim/iocsim" "$root" pool > /dev/null 2>&1 &
sim=$!
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    [ -f "$root/var/run/wui-fcgi.pid" ] && kill "$(cat "$root/var/run/wui-fcgi.pid")" 2>/dev/null
    kill "$sim" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
until [ -S "$root/var/run/iocsim.sock" ] && [ -L "$root/dev/ttyAT2" ]; do sleep 0.1; done
/usr/sbin/lighttpd -D -f "$tmp/lighttpd.conf" &
server=$!
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.2; done
sleep "$warm"
pid=$(cat "$root/var/run/wui-fcgi.pid")
snap() {
    for t in /proc/"$pid"/task/*; do
        echo "$(basename "$t") $(tr ' ' _ < "$t/comm") $(cut -d' ' -f1 "$t/schedstat")"
    done | sort
}
snap > "$tmp/before"
t0=$(date +%s%N)
sleep "$secs"
snap > "$tmp/after"
t1=$(date +%s%N)
join "$tmp/before" "$tmp/after" | awk -v ns=$((t1 - t0)) '
    { share = ($5 - $3) / ns * 100; total += share; printf "%-14s %6.3f %%\n", $2, share }
    END { printf "%-14s %6.3f %% of one core\n", "all threads", total }' | sort -k2 -nr
