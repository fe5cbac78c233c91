#!/bin/sh
# Stand-in for the display server's init script: there is no display server to restart.
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log x-server.sh "$@"
case "${1:-}" in start|stop|restart) ;; *) exit 2 ;; esac
