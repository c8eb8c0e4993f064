#!/usr/bin/env bash
# Runs a Windows program under Wine (scripts/wine-run.sh) and checks how it ended:
#
#   expect-run.sh [--timeout SECONDS] [--exit CODE] [--stdout REGEX]... -- PROGRAM.exe [ARGS...]
#
# --exit      the exit code it must end with (default 0)
# --stdout    an extended regular expression that some line of its output must match (CR LF
#             line ends are compared as LF); may be given more than once
# --timeout   the program is stopped after this many seconds and the check fails (default 60)
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run="$here/../../scripts/wine-run.sh"

timeout_s=60
want_exit=0
patterns=()
while [ $# -gt 0 ]; do
  case "$1" in
    --timeout) timeout_s=$2; shift 2 ;;
    --exit) want_exit=$2; shift 2 ;;
    --stdout) patterns+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "expect-run: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -ge 1 ] || { echo "expect-run: no program given" >&2; exit 2; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
timeout -k 5 "$timeout_s" "$run" "$@" >"$out"
rc=$?
tr -d '\r' <"$out" >"$out.lf" && mv "$out.lf" "$out"
echo "--- output of $(basename "$1") ${*:2}"
cat "$out"
echo "--- exit code $rc"

ok=1
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  echo "FAIL: still running after $timeout_s s"
  ok=0
elif [ "$rc" -ne "$want_exit" ]; then
  echo "FAIL: exit code $rc, expected $want_exit"
  ok=0
fi
for pattern in "${patterns[@]}"; do
  if ! grep -Eq -- "$pattern" "$out"; then
    echo "FAIL: no output line matches /$pattern/"
    ok=0
  fi
done
[ "$ok" = 1 ]
