#!/bin/sh
# Runs a test program in a network namespace of its own, so that what it probes is a link of
# the test and never the host's network: the program's interface lan0 has 192.0.2.10/24, and
# the far end of the link, a second namespace standing for another device, has 192.0.2.60/24.
# The program learns its interface from CORVANTA_NETNS_IFACE. Needs root; exits 77 (skipped)
# without it.
[ "$(id -u)" -eq 0 ] || { echo "skipped: a network namespace of its own needs root"; exit 77; }
exec unshare --net -- sh -c '
    set -e
    ip link set lo up
    ip link add lan0 type veth peer name lan1
    unshare --net sleep 300 &
    peer=$!
    trap "kill $peer 2>/dev/null" EXIT
    own=$(readlink /proc/self/ns/net)
    tries=0
    until [ "$(readlink /proc/$peer/ns/net 2>/dev/null)" != "$own" ] && [ -n "$(readlink /proc/$peer/ns/net 2>/dev/null)" ]; do
        tries=$((tries + 1)); [ $tries -lt 100 ] || { echo "no peer namespace" >&2; exit 1; }
        sleep 0.05
    done
    ip link set lan1 netns "$peer"
    nsenter -t "$peer" -n sh -c "ip link set lo up && ip addr add 192.0.2.60/24 dev lan1 && ip link set lan1 up"
    ip addr add 192.0.2.10/24 dev lan0
    ip link set lan0 up
    set +e
    CORVANTA_NETNS_IFACE=lan0 "$@"
' netns_run "$@"
