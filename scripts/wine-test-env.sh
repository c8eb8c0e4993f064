#!/usr/bin/env bash
# The Wine environment of one test run.
#
#   wine-test-env.sh setup STATE_DIR     fresh prefix, one Xvfb, persistent wineserver;
#                                        writes STATE_DIR/env (source it to use them)
#   wine-test-env.sh cleanup STATE_DIR   stops that wineserver and that Xvfb, removes the prefix
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/wine-lib.sh
source "$here/wine-lib.sh"

usage() { echo "usage: $0 setup|cleanup STATE_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
state=$2

# Stops whatever a state folder's env file names (a run that was interrupted leaves one behind).
cleanup_state() {
  [ -f "$1/env" ] || return 0
  (
    # shellcheck disable=SC1091
    source "$1/env"
    wt_cleanup
  )
}

case "$action" in
  setup)
    started=$(date +%s%N)
    cleanup_state "$state"
    rm -rf "$state"
    wt_init "$state"
    trap 'wt_cleanup' EXIT
    wt_xvfb_start
    wt_prefix_create
    wt_server_start
    wt_write_env "$WT_STATE/env"
    trap - EXIT
    ms=$((($(date +%s%N) - started) / 1000000))
    printf 'wine-test: prefix %s ready on DISPLAY %s in %d.%03d s\n' \
      "$WINEPREFIX" "$DISPLAY" $((ms / 1000)) $((ms % 1000))
    ;;
  cleanup)
    cleanup_state "$state"
    ;;
  *) usage ;;
esac
