#!/usr/bin/env bash
# No library from the installer's folder: DLLs named like those the module and the libraries it
# uses could load are planted beside an installer, Wine is told to prefer such native copies to
# its own, and the installer runs silently and with its dialog. None of them may be loaded.
#
#   planted_dlls.sh ZUB.EXE ZUBSFX.EXE PLANTED_MARKER.DLL BARE_NAME_LOAD.EXE
#
# Each planted copy leaves NAME.dll.loaded beside itself when loaded. The control first loads
# one of them by its bare name from a program in the same folder, which must leave its marker:
# without that the test could not see a load at all.
#
# Not planted, as Wine itself loads them from the program's folder whatever the module does:
# what Wine's own user32, gdi32, advapi32, shell32 and ole32 import (version, imm32, sechost,
# shlwapi, shcore, combase, rpcrt4; its loader binds these imports through the program's folder,
# where Windows takes these system libraries and their imports from the system folder), and
# msimg32, which Wine's uxtheme delay-loads without regard to the restricted search.
set -uo pipefail

zub_exe=$(realpath "$1") module=$(realpath "$2") marker=$(realpath "$3") bare_load=$(realpath "$4")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run="$here/../../scripts/wine-run.sh"

# shellcheck source=scenario_work.sh
source "$here/scenario_work.sh" planted-dlls

planted="comctl32 comdlg32 riched20 riched32 uxtheme dwmapi cryptbase propsys winmm userenv"
windows_path() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

mkdir -p payload/docs
printf 'planted\r\n' >payload/docs/readme.txt
"$run" "$zub_exe" a -q -ep1 --sfx "$(windows_path "$module")" setup.exe payload/* >zub.log 2>&1 \
  || { cat zub.log; echo "zub.exe failed"; exit 1; }
cp "$bare_load" .
for name in $planted; do cp "$marker" "$name.dll"; done

# The suite's Wine environment, with native copies of the planted names preferred.
# shellcheck disable=SC1091
source "$ZUB_WINE_STATE/env"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;${planted// /,}=n,b"
# run_wine LOG ARGS...: its output goes through a file (see scripts/wine-run.sh); its status.
run_wine() { local log=$1; shift; timeout -k 5 120 wine "$@" >"$log" 2>&1; }

markers() { ls ./*.loaded 2>/dev/null | sed 's|^\./||'; }
no_markers() { local found; found=$(markers); [ -z "$found" ] || { echo "loaded: $found"; return 1; }; }

# Windows 10 and later take the libraries that the module's imports import from the system
# folder only when the image's load configuration says so (Wine ignores it: checked in the file).
check "the installer's load configuration: dependent loads from the system folder only" \
  python3 - setup.exe <<'PY'
import struct, sys
image = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", image, 0x3C)[0]
optional = pe + 24
rva, size = struct.unpack_from("<II", image, optional + 96 + 8 * 10)
sections = optional + struct.unpack_from("<H", image, pe + 20)[0]
for i in range(struct.unpack_from("<H", image, pe + 6)[0]):
    vsize, vaddr, rsize, roff = struct.unpack_from("<IIII", image, sections + 40 * i + 8)
    if size == 64 and vaddr <= rva < vaddr + rsize:
        config = image[roff + rva - vaddr:][:64]
        sys.exit(0 if struct.unpack_from("<I", config)[0] == 64 and
                 struct.unpack_from("<H", config, 0x36)[0] == 0x800 else 1)
sys.exit(1)
PY

check "control: a bare-name load from the installer's folder takes the planted copy" \
  run_wine control.log bare_name_load.exe uxtheme.dll
check "control: the planted copy left its marker" test -e uxtheme.dll.loaded
rm -f ./*.loaded

check "-s: exit 0" run_wine silent.log setup.exe -s "-d$(windows_path "$work/out")"
check "-s: the files" diff -r payload out
check "-s: no planted library loaded" no_markers
rm -f ./*.loaded

check "-s2: the dialog installs and exits 0" run_wine dialog.log setup.exe -s2 "-d$(windows_path "$work/out2")"
check "-s2: the files" diff -r payload out2
check "-s2: no planted library loaded" no_markers

[ "$failures" -eq 0 ] && echo "PASS planted-dlls" || { echo "$failures check(s) failed"; exit 1; }
