#!/bin/sh
# Exit 0 when the set of the SD card exists and holds a configuration (any file but its name).
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log syscfg_available_on_sd.sh "$@"
case "${1:-}" in syscfg_usb_*) exit 2 ;; esac
dir=$(standin_set_dir "${1:-}") || exit 2
[ -n "$(ls -A "$dir" 2>/dev/null | grep -vx syscfg.name)" ]
