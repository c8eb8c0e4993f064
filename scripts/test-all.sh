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

# A short run of every fuzz target from its checked-in corpus (the long runs are made by hand);
# the corpus is copied so that the run leaves the tree unchanged.
fuzz_seconds=${ZUB_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
  if cmake --preset fuzz > /dev/null; then
    for corpus in tests/fuzz/corpus/*/; do
      name=$(basename "$corpus")
      target=build/fuzz/tests/fuzz/${name}_fuzz
      cmake --build --preset fuzz -j "$jobs" --target "${name}_fuzz" > /dev/null || { failed=1; continue; }
      scratch=$(mktemp -d)
      cp "$corpus"* "$scratch/"
      echo "fuzz: $name for $fuzz_seconds s"
      "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$scratch" > "$scratch.log" 2>&1 \
        || { failed=1; tail -40 "$scratch.log"; }
      grep -E '^stat::number_of_executed_units' "$scratch.log" || true
      rm -rf "$scratch" "$scratch.log"
    done
  else
    failed=1
  fi
fi
exit "$failed"
