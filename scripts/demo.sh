#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds zub for Linux and zub.exe and the module zubsfx.exe for
# 32-bit Windows, then makes an installer of a sample folder with zub and extracts it again
# with zub.exe under Wine.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
jobs=${ZUB_JOBS:-2}

./scripts/setup.sh

cmake --preset host
cmake --build --preset host -j "$jobs" --target zub
cmake --preset win32
cmake --build --preset win32 -j "$jobs" --target zub zubsfx

zub="$root/build/host/src/zub"
echo "== $($zub --version); zubsfx.exe is $(stat -c %s build/win32/src/zubsfx.exe) bytes"

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
cd "$demo"
mkdir -p sample/docs sample/bin
cp "$root/README.md" sample/docs/
printf 'Hello from the demo installer.\n' > "sample/docs/read me ✓.txt"
head -c 100000 /dev/urandom > sample/bin/data.bin

echo "== zub a --sfx: an installer of the sample folder"
"$zub" a -q --sfx "$root/build/win32/src/zubsfx.exe" demo-setup.exe sample
"$zub" l demo-setup.exe
echo "== zub.exe x under Wine: the installer's archive extracted by the Windows build"
"$root/scripts/wine-run.sh" "$root/build/win32/src/zub.exe" x -o extracted demo-setup.exe
diff -r sample extracted/sample && echo "== the extracted folder is identical to the sample"
