#!/bin/sh
# Packs the current set into media/mmcp3/syscfg/syscfg.bk5 (a tar archive of its files).
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log syscfg_tar.sh "$@"
dir="$root/media/mmcp3/syscfg"
tmp="$root/media/mmcp3/syscfg.bk5.tmp"
tar -cf "$tmp" -C "$dir" --exclude=./syscfg.bk5 . && mv -f "$tmp" "$dir/syscfg.bk5"
