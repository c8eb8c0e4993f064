#!/usr/bin/env bash
# Benchmarks zub against gzip, libdeflate, zlib, xz, zstd, bzip2 and 7zz (PPMd) in one run, the
# xz and zstd peers also with zub's 4 MiB window.
#   bench/run.sh [--no-build] [--size MB] [--runs N] [--corpora dlls,text] [--levels 0,3,5|all]
#                [--compress-runs N] [--zub-inputs files,file] [--data DIR] [--rebuild] [--prepare-only]
#                [--zub-switches='SWITCHES;SWITCHES'] [--out FILE]
# Builds the host release zub first (unless --no-build). Corpora are cached in $ZUB_BENCH_DATA or
# build/bench-data. The tables go to stdout and to build/bench-results.md (raw figures: .json).
# Needs libwine:i386 (dlls corpus), libdeflate-tools, xz-utils, zstd, bzip2, 7zip: scripts/setup.sh.
# PPM blocks: -m4 and -m5 choose them where they pack smaller; more models: --corpora text '--zub-switches=--ppm=16:256'.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=1
args=()
for a in "$@"; do
  case "$a" in
    --no-build) build=0 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exec python3 "$root/bench/bench.py" --help ;;
    *) args+=("$a") ;;
  esac
done
if [ "$build" = 1 ]; then
  (cd "$root" && cmake --preset host && cmake --build --preset host -j2 --target zub) >&2
fi
exec python3 "$root/bench/bench.py" --root "$root" "${args[@]}"
