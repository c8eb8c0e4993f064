#!/usr/bin/env bash
# CPU time of the 32-bit zub.exe testing an archive under Wine against the host zub on the same
# archive, in one run:
#   bench/wine_cpu.sh [--no-build] [--runs N] [--level N] [--corpus FILE] [--data DIR]
# Defaults: 5 runs, -m3, the DLL corpus (build/bench-data/dlls.tar, made by bench/run.sh
# --prepare-only, or $ZUB_BENCH_DATA). CPU time is user + sys of the process tree (Wine's wall
# times wander by seconds). Wine's start, the CPU time of `wine zub.exe --version`, is taken off
# the Windows figure; a persistent wineserver keeps the server's own start out of both. Each
# figure is the median of the runs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=1
runs=5
level=3
data="${ZUB_BENCH_DATA:-$root/build/bench-data}"
corpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --runs) runs="$2"; shift ;;
    --level) level="$2"; shift ;;
    --corpus) corpus="$2"; shift ;;
    --data) data="$2"; shift ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "wine_cpu.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
data="$(mkdir -p "$data" && cd "$data" && pwd)"
corpus="${corpus:-$data/dlls.tar}"
if [ ! -f "$corpus" ]; then
  echo "wine_cpu.sh: no corpus at $corpus (bench/run.sh --prepare-only --corpora dlls makes it)" >&2
  exit 2
fi
if [ "$build" = 1 ]; then
  (cd "$root" && cmake --preset host && cmake --build --preset host -j2 --target zub &&
    cmake --preset win32 && cmake --build --preset win32 -j2 --target zub) >&2
fi
host_zub="$root/build/host/src/zub"
win_zub="$root/build/win32/src/zub.exe"
mkdir -p "$data"
spawner="$data/spawn_rusage"
if [ ! -x "$spawner" ] || [ "$root/bench/spawn_rusage.c" -nt "$spawner" ]; then
  cc -O2 -o "$spawner" "$root/bench/spawn_rusage.c"
fi

# The archive is remade when the corpus is newer than it.
archive="$data/$(basename "$corpus" .tar)-m$level.zub"
if [ ! -f "$archive" ] || [ "$corpus" -nt "$archive" ]; then
  rm -f "$archive"
  (cd "$(dirname "$corpus")" && "$host_zub" a -q -m"$level" "$archive" "$(basename "$corpus")")
fi

export WINEPREFIX="$data/wine-prefix" WINEARCH=win32 WINEDEBUG=-all HOME="$data/wine-home"
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;ieframe=d"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME" "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# The first start makes the prefix; it is not measured.
wine "$win_zub" --version >/dev/null 2>&1 || true
win_archive="$(winepath -w "$archive" 2>/dev/null)"

# CPU seconds of one command; a failing command ends the benchmark. Its output goes to a file:
# Wine gives /dev/null the type of a character device, which zub.exe takes for a terminal and
# draws its progress bar on, a server call per character, while the host zub draws nothing.
cpu_of() {
  local out="$data/rusage.txt"
  if ! "$spawner" "$out" "$@" >"$data/command_output.txt" 2>&1; then
    echo "wine_cpu.sh: failed: $*" >&2
    exit 1
  fi
  awk '{print $2}' "$out"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

host_times=()
wine_times=()
start_times=()
for _ in $(seq "$runs"); do
  host_times+=("$(cpu_of "$host_zub" t "$archive")")
  wine_times+=("$(cpu_of wine "$win_zub" t "$win_archive")")
  start_times+=("$(cpu_of wine "$win_zub" --version)")
done
host=$(printf '%s\n' "${host_times[@]}" | median)
wine_t=$(printf '%s\n' "${wine_times[@]}" | median)
start=$(printf '%s\n' "${start_times[@]}" | median)
awk -v h="$host" -v w="$wine_t" -v s="$start" -v a="$(basename "$archive")" -v r="$runs" 'BEGIN {
  printf "archive %s, median of %d runs, CPU seconds (user + sys)\n", a, r
  printf "  host zub t                      %7.3f\n", h
  printf "  wine zub.exe t                  %7.3f\n", w
  printf "  wine zub.exe --version (start)  %7.3f\n", s
  printf "  zub.exe t less the start        %7.3f  = %.2fx the host CPU time\n", w - s, (w - s) / h
}'
