#!/usr/bin/env bash
# Runs a Windows program under Wine and passes on its exit code:
#
#   scripts/wine-run.sh PROGRAM.exe [ARGS...]
#
# With ZUB_WINE_STATE set (the test runner does this), it uses that test run's prefix and Xvfb
# (see wine-test-env.sh). Without it, it sets up a private prefix for this one call (10-15 s)
# and removes it afterwards. The working folder stays the caller's; standard output is passed on
# unchanged (console programs end their lines in CR LF).
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

own_state=""
finish() {
  local rc=$?
  if [ -n "${captured:-}" ]; then
    cat "$captured/out"
    cat "$captured/err" >&2
    rm -rf "$captured"
  fi
  if [ -n "$own_state" ]; then
    "$here/wine-test-env.sh" cleanup "$own_state" >&2 || true
    rm -rf "$own_state"
  fi
  exit "$rc"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

state=${ZUB_WINE_STATE:-}
if [ -z "$state" ]; then
  own_state=$(mktemp -d "${TMPDIR:-/tmp}/zub-wine.XXXXXX")
  state=$own_state
  "$here/wine-test-env.sh" setup "$state" >&2 || exit 1
fi
if [ ! -f "$state/env" ]; then
  echo "wine-run: no Wine environment in $state (run scripts/wine-test-env.sh setup $state)" >&2
  exit 1
fi
# shellcheck disable=SC1091
source "$state/env"

if [ -t 1 ]; then
  wine "$@"
else
  # Under a test runner the output goes through files: a process that Wine starts on the side
  # inherits the program's standard handles and could keep the runner's pipe open after the
  # program has ended.
  captured=$(mktemp -d "${TMPDIR:-/tmp}/zub-wine-out.XXXXXX")
  wine "$@" >"$captured/out" 2>"$captured/err"
fi
