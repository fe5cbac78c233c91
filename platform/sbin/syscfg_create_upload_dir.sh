#!/bin/sh
# Prepares the empty upload directory media/mmcp3/syscfg_upload.
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log syscfg_create_upload_dir.sh "$@"
dir="$root/media/mmcp3/syscfg_upload"
rm -rf "$dir" && mkdir -p "$dir"
