#!/bin/sh
# Deletes configuration set NAME.
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log syscfg_delete.sh "$@"
[ $# -eq 1 ] || exit 2
dir=$(standin_set_dir "$1") || exit 2
rm -rf "$dir"
