# Sourced by the scenario scripts with a name: a scratch folder to work in, removed at the end
# (read-only files included), and the counted checks that decide the scenario's outcome.
work=$(mktemp -d "${TMPDIR:-/tmp}/zub-$1.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }
