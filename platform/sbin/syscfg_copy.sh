#!/bin/sh
# Copies configuration set SOURCE onto set DEST (names of sets only).
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log syscfg_copy.sh "$@"
[ $# -eq 2 ] || exit 2
src=$(standin_set_dir "$1") || exit 2
dst=$(standin_set_dir "$2") || exit 2
[ -d "$src" ] || exit 1
rm -rf "$dst" && mkdir -p "$dst" && cp -R "$src/." "$dst/"
