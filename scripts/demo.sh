#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds zub for Linux and zub.exe, the module zubsfx.exe and the
# GUI driver for 32-bit Windows, makes an installer of a sample folder with an installation
# script, and runs it under Wine: the driver accepts the license and presses Install, the way a
# user would. Then it shows what the installation left behind.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
jobs=${ZUB_JOBS:-2}

./scripts/setup.sh

cmake --preset host
cmake --build --preset host -j "$jobs" --target zub
cmake --preset win32
cmake --build --preset win32 -j "$jobs" --target zub zubsfx gui_driver

zub="$root/build/host/src/zub"
tools="$root/build/win32/tests"
echo "== $($zub --version); zubsfx.exe is $(stat -c %s build/win32/src/zubsfx.exe) bytes"

demo=$(mktemp -d)
state="$demo/wine"
cleanup() {
  "$root/scripts/wine-test-env.sh" cleanup "$state" >/dev/null 2>&1 || true
  rm -rf "$demo"
}
trap cleanup EXIT
cd "$demo"
mkdir -p sample/docs
cp "$root/README.md" sample/docs/
printf 'Hello from the demo installer.\r\n' > "sample/docs/read me ✓.txt"
cp "$tools/record_run.exe" sample/setup.exe  # stands in for a setup program: it notes its start
cat > script.txt <<'SCRIPT'
Title=Zub demo
Text
{
<b>Zub demo</b><br>
This installer puts a sample folder into <i>C:\Program Files\Zub Demo</i>,
creates a desktop shortcut and starts a setup program.
}
License=Demo license
{
You may use this demo for anything.
}
Path=%ProgramFiles%\Zub Demo
Shortcut=D,docs\README.md,,Zub demo read-me,Zub demo,
Setup=setup.exe /quiet
SCRIPT

echo "== zub a --sfx: an installer of the sample folder with the script as its comment"
"$zub" a -q -ep1 -z script.txt --sfx "$root/build/win32/src/zubsfx.exe" demo-setup.exe sample/*
"$zub" l demo-setup.exe

echo "== a Wine prefix and a virtual display"
"$root/scripts/wine-test-env.sh" setup "$state" >/dev/null
export ZUB_WINE_STATE="$state"
# shellcheck disable=SC1091
source "$state/env"

echo "== the installer under Wine: Accept the license, Install"
export RECORD_FILE='C:\zub-demo-setup-ran.txt'
"$root/scripts/wine-run.sh" "$tools/gui_driver.exe" "wait:Demo license" print:101 click:1 \
  "wait:Zub demo" print:101 click:1 exit:0 -- "Z:${demo//\//\\}\\demo-setup.exe" | tr -d '\r'

installed="$WINEPREFIX/drive_c/Program Files/Zub Demo"
echo "== installed into C:\\Program Files\\Zub Demo:"
(cd "$installed" && find . -type f | sort)
diff -r sample "$installed" >/dev/null && echo "== identical to the sample folder"
echo "== the desktop shortcut:"
find "$WINEPREFIX/drive_c/users" -name 'Zub demo.lnk'
for i in $(seq 50); do [ -f "$WINEPREFIX/drive_c/zub-demo-setup-ran.txt" ] && break; sleep 0.1; done
echo "== the setup program ran:"
tr -d '\r' < "$WINEPREFIX/drive_c/zub-demo-setup-ran.txt" | sed -n '1,3p'
