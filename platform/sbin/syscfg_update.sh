#!/bin/sh
# Stand-in for the update of the stored configuration sets: the sets of a root are current.
. "${CORVANTA_ROOT:?}/bin/standin.sh"
standin_log syscfg_update.sh "$@"
