#!/bin/sh
# Exit 0 when the file (a path inside the board root) exists.
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log file_exists.sh "$@"
case "${1:-}" in "$root"/*) ;; *) exit 2 ;; esac
case "$1" in *..*) exit 2 ;; esac
[ -f "$1" ]
