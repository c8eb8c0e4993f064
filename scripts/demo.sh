#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds zub for Linux and zub.exe and the module zubsfx.exe for
# 32-bit Windows, and runs zub natively and zub.exe under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
jobs=${ZUB_JOBS:-2}

./scripts/setup.sh

cmake --preset host
cmake --build --preset host -j "$jobs" --target zub
cmake --preset win32
cmake --build --preset win32 -j "$jobs" --target zub zubsfx

echo "== build/host/src/zub --version"
build/host/src/zub --version
echo "== zub.exe --version under Wine"
./scripts/wine-run.sh build/win32/src/zub.exe --version
echo "== zubsfx.exe: $(stat -c %s build/win32/src/zubsfx.exe) bytes"
