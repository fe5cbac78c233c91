#!/bin/sh
# Stand-in for the firmware installer: records the request and never installs or reboots.
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log update-fw.sh "$@"
[ "${1:-}" = reboot ] || exit 2
