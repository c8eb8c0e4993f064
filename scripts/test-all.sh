#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the host tests (with the sanitizers) and the Windows
# programs, and runs every test: natively, and under Wine in a fresh prefix. Exits non-zero if
# anything fails.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=${ZUB_JOBS:-2}
started=$(date +%s)
# shellcheck disable=SC2317  # called through the trap
report() {
  local rc=$?
  echo "test-all: wall time $(($(date +%s) - started)) s, $([ "$rc" = 0 ] && echo passed || echo FAILED)"
}
trap report EXIT

set -e
./scripts/setup.sh
cmake --preset host-test
cmake --build --preset host-test -j "$jobs"
cmake --preset win32
cmake --build --preset win32 -j "$jobs"
set +e

failed=0
ctest --preset host-test -j "$jobs" || failed=1
ctest --preset win32 -j "$jobs" || failed=1
exit "$failed"
