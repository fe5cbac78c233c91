#!/bin/sh
# Stand-in for the kiosk browser's init script: there is no panel browser to restart.
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log web-browser.sh "$@"
case "${1:-}" in start|stop|restart) ;; *) exit 2 ;; esac
