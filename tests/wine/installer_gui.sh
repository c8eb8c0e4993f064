#!/usr/bin/env bash
# One end-to-end scenario of the installer under Wine:
#
#   installer_gui.sh SCENARIO ZUB.EXE ZUBSFX.EXE GUI_DRIVER.EXE
#
# The installer is made by zub.exe from generated files and a script, started and operated by
# gui_driver.exe (see its header for the steps), and its results are checked from here.
# ZUB_SCREENSHOTS=DIR keeps PNG screenshots of the dialogs the scenario shows.
set -uo pipefail

scenario=$1 zub_exe=$(realpath "$2") module=$(realpath "$3") driver=$(realpath "$4")
tools=$(dirname "$driver")  # record_run.exe and read_link.exe are built beside the driver
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
run="$here/../../scripts/wine-run.sh"

# shellcheck source=scenario_work.sh
source "$here/scenario_work.sh" "installer-$scenario"

windows_path() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
zub() { "$run" "$zub_exe" "$@" >zub.log 2>&1 || { cat zub.log; echo "zub $* failed"; exit 1; }; }

# drive STEP... -- ARGS: runs the installer setup.exe under the driver; the driver's output is in
# drive.log (CR removed) and on stdout.
drive() {
  local steps=()
  while [ "$1" != -- ]; do steps+=("$1"); shift; done
  shift
  timeout -k 5 150 "$run" "$driver" "${steps[@]}" -- "$(windows_path "$work/setup.exe")" "$@" \
    | tr -d '\r' >drive.log
  cat drive.log
  grep -q '^RESULT ok$' drive.log
}

# The sample payload: a small tree with a text file and some binary data.
make_payload() {
  mkdir -p payload/docs
  printf 'Hello from the installer.\r\n' >payload/docs/readme.txt
  head -c 200000 /dev/urandom >payload/data.bin
}

# make_installer [ZUB A SWITCHES...]: setup.exe from payload/ with script.txt when it exists.
make_installer() {
  local comment=()
  [ -f script.txt ] && comment=(-z script.txt)
  zub a -q "$@" "${comment[@]}" -ep1 --sfx "$(windows_path "$module")" setup.exe payload/*
}

# Flips one byte of the stored text "damaged file content" in FILE.
damage_stored_text() {
  python3 - "$1" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.rfind(b"damaged file content")
data[at] ^= 0x20
open(sys.argv[1], "wb").write(data)
PY
}

same_tree() { diff -r payload "$1" >/dev/null; }
no_file() { [ ! -e "$1" ]; }

# Screenshots: the driver saves BMP files; they are kept as PNG when asked.
keep_shots() {
  [ -n "${ZUB_SCREENSHOTS:-}" ] || return 0
  mkdir -p "$ZUB_SCREENSHOTS"
  local shot
  for shot in *.bmp; do
    [ -e "$shot" ] || continue
    python3 "$here/bmp_to_png.py" "$shot" "$ZUB_SCREENSHOTS/${shot%.bmp}.png"
  done
}
shot() { if [ -n "${ZUB_SCREENSHOTS:-}" ]; then echo "shot:$(windows_path "$work/$1.bmp")"; else echo sleep:0; fi; }

title="Moxel self-extracting archive"

# The Unix path of a path in the Wine prefix ("C:\users\..." -> $WINEPREFIX/drive_c/users/...).
unix_path() {
  local p=${1//\\//}
  case "$p" in
    [Cc]:/*) printf '%s/drive_c/%s' "$WINEPREFIX" "${p:3}" ;;
    [Zz]:/*) printf '%s' "${p:2}" ;;
    *) printf '%s' "$p" ;;
  esac
}
# Waits up to 15 s until FILE holds at least N lines starting with "run ".
wait_for_runs() {
  local i
  for i in $(seq 150); do
    [ -f "$1" ] && [ "$(grep -c '^run ' "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# shellcheck disable=SC1091
source "$ZUB_WINE_STATE/env"

case "$scenario" in
  silent)
    make_payload && make_installer
    check "-s: no window, exit 0" drive nowindow exit:0 -- -s "-d$(windows_path "$work/out")"
    check "-s: the files" same_tree out
    # -S1 is the same switch
    check "-S1: exit 0" drive nowindow exit:0 -- -S1 "-d$(windows_path "$work/out1")"
    check "-S1: the files" same_tree out1
    ;;
  silent2)
    make_payload
    head -c 100000000 /dev/zero >payload/zeros.bin  # the installation lasts long enough to be seen
    make_installer -m0
    check "-s2: the dialog shows and installs by itself" \
      drive "wait:$title" exit:0 -- -s2 "-d$(windows_path "$work/out")"
    check "-s2: the files" same_tree out
    ;;
  destination_with_spaces)
    make_payload && make_installer
    mkdir -p "Program Files"
    check "a quoted -d token" drive nowindow exit:0 -- -s "-d$(windows_path "$work/Program Files/My App")"
    check "the files under the path with spaces" same_tree "Program Files/My App"
    # Only the path after -d in quotes: the driver passes the token as it is.
    check "quotes around the path only" drive nowindow exit:0 -- -s "-d\"$(windows_path "$work/Program Files/Other App")\""
    check "the files there too" same_tree "Program Files/Other App"
    ;;
  normal)
    make_payload
    printf 'Title=Demo setup\r\nText\r\n{\r\nWelcome to the demo.\r\n\r\nIt installs two files.\r\n}\r\n' >script.txt
    make_installer
    check "the script's text in the text view, Install, exit 0" \
      drive "wait:Demo setup" "text:103:Welcome to the demo." "print:103" "$(shot start_dialog)" \
            click:1 exit:0 -- "-d$(windows_path "$work/out")"
    check "the files" same_tree out
    check "the access probe is gone" test -z "$(find out -name '__tmp_zub_sfx_access_check_*')"
    ;;
  cancel_before_install)
    make_payload && make_installer
    check "Cancel before Install gives 255" drive "wait:$title" click:2 exit:255 -- "-d$(windows_path "$work/out")"
    check "nothing extracted" no_file out/data.bin
    ;;
  cancel_during_extraction)
    make_payload
    head -c 300000000 /dev/zero >payload/big.bin
    make_installer -m0
    check "Cancel while big.bin is written gives 255" \
      drive "wait:$title" click:1 "text:103:Extracting big.bin" click:2 exit:255 -- "-d$(windows_path "$work/out")"
    check "the unfinished file is removed" no_file out/big.bin
    ;;
  crc_error)
    make_payload
    printf 'damaged file content\r\n' >payload/docs/bad.txt
    make_installer -m0
    damage_stored_text setup.exe
    check "CRC error: red line, message 132, Close, exit 3" \
      drive "wait:$title" click:1 wait:Error "text:65535:Some installation files are corrupt" click:1 \
            "wait:$title" "text:1:Close" "text:103:CRC failed in docs\\bad.txt" progress \
            "shot:$(windows_path "$work/crc_error.bmp")" \
            click:1 exit:3 -- "-d$(windows_path "$work/out")"
    check "progress 100 at the end" grep -q '^progress 100$' drive.log
    check "the damaged file is deleted" no_file out/docs/bad.txt
    check "the other files are there" cmp -s payload/data.bin out/data.bin
    check "the error line is drawn in dark red" python3 "$here/bmp_to_png.py" --count-colour a00000 crc_error.bmp
    ;;
  cannot_create)
    make_payload
    printf 'Overwrite=1\r\n' >script.txt
    make_installer
    mkdir -p out/data.bin  # a folder where the file must go
    check "a file that cannot be created: message 131, exit 9" \
      drive "wait:$title" click:1 wait:Error "text:65535:Some files could not be created" click:1 \
            "wait:$title" "text:103:data.bin" click:1 exit:9 -- "-d$(windows_path "$work/out")"
    ;;
  not_accessible)
    make_payload && make_installer
    # A drive whose root cannot be written (as a read-only medium): access is denied, so an
    # elevated copy is started; under Wine it meets the same wall and reports it.
    source "$ZUB_WINE_STATE/env"
    ln -sfn /sys "$WINEPREFIX/dosdevices/s:"
    check "not writable: the elevated copy reports it, the first copy ends with its code 1" \
      drive "wait:$title" click:1 waitany:Error "text:65535:folder is not accessible" \
            "text:65535:S:\\zub-dest" click:1 exit:1 -- '-dS:\zub-dest'
    rm -f "$WINEPREFIX/dosdevices/s:"
    ;;
  no_archive)
    cp "$module" setup.exe
    check "-s without an archive: the error box, then the dialog with the log and Close" \
      drive waitany:Error "text:65535:Errors encountered" click:1 "wait:$title" \
            "text:103:The archive is either in unknown format or damaged" "text:1:Close" click:1 exit:1 -- -s
    ;;
  password)
    make_payload && make_installer -psecret
    check "the password is asked once and used for every file" \
      drive "wait:$title" click:1 "wait:Enter password" print:102 "$(shot password_prompt)" \
            settext:101:secret click:1 exit:0 -- "-d$(windows_path "$work/out")"
    check "the files" same_tree out
    check "with -p no prompt at all" drive nowindow exit:0 -- -s -psecret "-d$(windows_path "$work/out2")"
    check "the files" same_tree out2
    ;;
  password_wrong)
    make_payload && make_installer -psecret
    check "a wrong password: CRC errors, message 132, exit 3" \
      drive "wait:$title" click:1 "wait:Enter password" settext:101:wrong click:1 "never:Enter password" \
            wait:Error "text:65535:Some installation files are corrupt" click:1 "wait:$title" \
            "text:103:(wrong password ?)" print:103 click:1 exit:3 -- "-d$(windows_path "$work/out")"
    # The driver fails the run as soon as a second prompt shows; this line says it watched.
    check "no prompt for the second file" grep -q '^never shown "Enter password"$' drive.log
    check "no file left" no_file out/data.bin
    ;;
  password_cancel)
    make_payload && make_installer -psecret
    check "Cancel in the password prompt gives 255" \
      drive "wait:$title" click:1 "wait:Enter password" click:2 exit:255 -- "-d$(windows_path "$work/out")"
    check "no file left" no_file out/data.bin
    ;;
  replace)
    mkdir -p payload out
    for f in a b c d e f; do printf 'new %s\r\n' $f >payload/$f.txt; printf 'old %s\r\n' $f >out/$f.txt; done
    chmod 444 out/a.txt
    make_installer
    cp -r out out_all_no
    cp -r out out_cancel
    check "Yes, No, Rename, Rename+Cancel then No, Yes to All" \
      drive "wait:$title" click:1 "wait:Confirm file replace" "text:101:a.txt" print:104 print:105 \
            print:106 print:107 "$(shot replace_prompt)" click:108 \
            "wait:Confirm file replace" "text:101:b.txt" click:109 \
            "wait:Confirm file replace" "text:101:c.txt" click:110 wait:Rename "text:101:c.txt" \
            "$(shot rename_prompt)" settext:102:c-new.txt click:1 \
            "wait:Confirm file replace" "text:101:d.txt" click:110 wait:Rename click:2 \
            "wait:Confirm file replace" "text:101:d.txt" click:109 \
            "wait:Confirm file replace" "text:101:e.txt" click:111 exit:0 -- "-d$(windows_path "$work/out")"
    check "Yes replaced the read-only a.txt" grep -q 'new a' out/a.txt
    check "No kept b.txt" grep -q 'old b' out/b.txt
    check "Rename wrote c-new.txt" grep -q 'new c' out/c-new.txt
    check "and kept c.txt" grep -q 'old c' out/c.txt
    check "Cancel in the rename prompt asked again; No kept d.txt" grep -q 'old d' out/d.txt
    check "Yes to All replaced e.txt and f.txt" eval "grep -q 'new e' out/e.txt && grep -q 'new f' out/f.txt"
    # Nothing extracted in the whole run is a warning.
    check "No to All keeps every file" \
      drive "wait:$title" click:1 "wait:Confirm file replace" click:112 exit:1 -- "-d$(windows_path "$work/out_all_no")"
    check "all old" test "$(cat out_all_no/*.txt | grep -c old)" -eq 6
    # The run stops as after a fatal error: the dialog waits with Close.
    check "Cancel in the replace prompt gives 255" \
      drive "wait:$title" click:1 "wait:Confirm file replace" click:113 "wait:$title" "text:1:Close" click:1 \
            exit:255 -- "-d$(windows_path "$work/out_cancel")"
    check "and keeps the file" grep -q 'old a' out_cancel/a.txt
    ;;
  license_accept)
    make_payload
    printf 'License=Terms of use\r\n{\r\nYou may use this demo.\r\n}\r\n' >script.txt
    make_installer
    check "the license is shown; Accept leads to the start dialog" \
      drive "wait:Terms of use" "text:101:You may use this demo." "$(shot license_dialog)" click:1 \
            "wait:$title" click:1 exit:0 -- "-d$(windows_path "$work/out")"
    check "the files" same_tree out
    ;;
  license_decline)
    make_payload
    printf 'License=Terms of use\r\n{\r\nYou may use this demo.\r\n}\r\nSetup=notepad.exe\r\n' >script.txt
    make_installer
    check "Decline gives 255" drive "wait:Terms of use" click:2 exit:255 -- "-d$(windows_path "$work/out")"
    check "nothing extracted" no_file out/data.bin
    ;;
  translation)
    make_payload
    printf 'damaged file content\r\n' >payload/bad.txt
    zub a -q -m0 -ep1 archive.zub payload/*
    damage_stored_text archive.zub
    # "Close" and the scale of the start dialog, keyed by the CRC-32 of their English texts.
    printf '***messages**\r\n28968711="Schliessen"\r\n3478d231="120*110"\r\n' >table.txt
    zub sfx "$(windows_path "$module")" archive.zub setup.exe
    drive "wait:$title" size click:2 exit:255 -- "-d$(windows_path "$work/plain")" >/dev/null
    plain_size=$(sed -n 's/^size //p' drive.log)
    zub sfx --table table.txt "$(windows_path "$module")" archive.zub setup.exe
    check "a translated Close button on a scaled dialog" \
      drive "wait:$title" size click:1 wait:Error click:1 "wait:$title" "text:1:Schliessen" \
            "$(shot translated)" click:1 exit:3 -- "-d$(windows_path "$work/out")"
    scaled_size=$(sed -n 's/^size //p' drive.log)
    echo "size without the table: $plain_size; with 120*110: $scaled_size"
    check "the dialog is about 120 % as wide and 110 % as high" python3 - "$plain_size" "$scaled_size" <<'PY'
import sys
(w0, h0), (w1, h1) = (map(int, s.split()) for s in sys.argv[1:3])
sys.exit(0 if abs(w1 / w0 - 1.2) < 0.03 and abs(h1 / h0 - 1.1) < 0.05 else 1)
PY
    ;;
  right_to_left)
    make_payload
    printf '***messages**\r\n50a17ae8="RTL"\r\n' >table.txt
    zub a -q -ep1 --table table.txt --sfx "$(windows_path "$module")" setup.exe payload/*
    check "RTL lays the start dialog out right to left" \
      drive "wait:$title" style:0 "$(shot right_to_left)" click:2 exit:255 -- "-d$(windows_path "$work/out")"
    check "WS_EX_LAYOUTRTL is set" python3 -c "import re,sys; m=re.search(r'^style 0: \S+ (\S+)$', open('drive.log').read(), re.M); sys.exit(0 if m and int(m.group(1),16) & 0x400000 else 1)"
    ;;
  elevated_password)
    # The password typed for encrypted headers reaches the elevated copy through a pipe, never
    # on its command line. The copy skips the probe file, so it gets as far as creating files.
    # Its own drive letter: not_accessible maps and unmaps S: and may run at the same time.
    make_payload && make_installer -hpsecret
    ln -sfn /sys "$WINEPREFIX/dosdevices/q:"
    ( for i in $(seq 200); do
        for f in /proc/[0-9]*/cmdline; do { tr '\0' ' ' <"$f"; } 2>/dev/null; echo; done | grep -a -- '-el -s2' >>cmdlines.txt
        sleep 0.1
      done ) &
    sampler=$!
    check "no prompt in the elevated copy: it reads the headers and fails only on the files" \
      drive "wait:Enter password" settext:101:secret click:1 "wait:$title" click:1 \
            waitany:Error "text:65535:Some files could not be created" sleep:500 click:1 \
            "waitany:$title" "text:1:Close" click:1 exit:9 -- '-dQ:\'
    kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null
    rm -f "$WINEPREFIX/dosdevices/q:"
    sort -u cmdlines.txt | head -n 3
    check "the elevated copy's command line was seen" grep -q -- '-el -s2' cmdlines.txt
    check "it names the pipe" grep -q -- '-k.*zubsfx-password-' cmdlines.txt
    check "it does not hold the password" bash -c '! grep -q secret cmdlines.txt'
    ;;
  setup_programs)
    make_payload
    mkdir -p "payload/My App"
    cp "$tools/record_run.exe" payload/setup.exe
    cp "$tools/record_run.exe" "payload/My App/setup.exe"
    printf 'Setup=setup.exe /S\r\nSetup="My App\\setup.exe" /S\r\nSetup=setup.exe/S\r\n' >script.txt
    make_installer
    export RECORD_FILE RECORD_SLEEP=3000
    RECORD_FILE=$(windows_path "$work/record.txt")
    check "Setup programs start and the installer does not wait for them" \
      drive nowindow exit:0 -- -s "-d$(windows_path "$work/out")"
    check "none had ended when the installer ended" no_file record.txt
    check "all three ran" wait_for_runs record.txt 3
    cat record.txt
    check "each with /S" test "$(grep -c '^args /S$' record.txt)" -eq 3
    check "the quoted path with spaces" grep -qF "path $(windows_path "$work/out/My App/setup.exe")" record.txt
    check "in the destination" test "$(grep -cF "cwd $(windows_path "$work/out")" record.txt)" -eq 3
    check "sfxname is the installer" grep -qF "sfxname $(windows_path "$work/setup.exe")" record.txt
    check "sfxcmd is its command line" grep -q '^sfxcmd .*setup.exe.* -s ' record.txt
    rm -f record.txt
    RECORD_SLEEP=0
    check "-sp replaces the parameters" drive nowindow exit:0 -- -s -sp/quiet "-d$(windows_path "$work/out2")"
    check "of every Setup" wait_for_runs record.txt 3
    check "all with /quiet" test "$(grep -c '^args /quiet$' record.txt)" -eq 3
    ;;
  presetup)
    make_payload
    printf 'Presetup=checker\r\nPresetup=missing\r\nPresetup=notepad\r\n' >script.txt
    make_installer
    mkdir -p out
    cp "$tools/record_run.exe" out/checker.exe
    export RECORD_FILE RECORD_SLEEP=1000
    RECORD_FILE=$(windows_path "$work/record.txt")
    check "Presetup runs before extraction and is waited for" \
      drive nowindow exit:0 -- -s "-d$(windows_path "$work/out")"
    cat record.txt
    check "checker (found as checker.exe) ran and had ended" grep -q '^run checker.exe$' record.txt
    check "before the files were extracted" grep -q '^data.bin absent$' record.txt
    check "nothing else ran (missing and notepad are not in the destination)" \
      test "$(grep -c '^run ' record.txt)" -eq 1
    check "the files" cmp -s payload/data.bin out/data.bin
    ;;
  delete)
    make_payload
    printf 'Delete=*.tmp\r\nDelete=..\\*.keep\r\nDelete=%s\\*.keep\r\n' "$(windows_path "$work")" >script.txt
    make_installer
    mkdir -p out/sub
    for f in out/a.tmp out/b.tmp out/keep.txt out/sub/c.tmp outside.keep; do printf x >"$f"; done
    check "Delete=*.tmp" drive nowindow exit:0 -- -s "-d$(windows_path "$work/out")"
    check "a.tmp and b.tmp are gone" test ! -e out/a.tmp -a ! -e out/b.tmp
    check "keep.txt and sub\\c.tmp stay" test -e out/keep.txt -a -e out/sub/c.tmp
    check "nothing outside the destination is touched" test -e outside.keep
    # At a drive root a wildcard that meets a folder stops the command.
    mkdir -p root/folder && printf x >root/folder/inside.txt
    ln -sfn "$work/root" "$WINEPREFIX/dosdevices/r:"
    printf 'Delete=*\r\n' >script.txt
    make_installer
    check "Delete=* at a drive root" drive nowindow exit:0 -- -s '-dR:\'
    check "the folder at the root survives" test -e root/folder/inside.txt
    rm -f "$WINEPREFIX/dosdevices/r:"
    ;;
  shortcuts)
    make_payload
    cp "$tools/record_run.exe" payload/app.exe
    cp "$tools/record_run.exe" payload/tool.exe
    cat >script.txt <<'SCRIPT'
Shortcut=D,app.exe,,My App,,
Shortcut=P,app.exe -x,Zub Games,,Chess,
Shortcut=S,tool.exe /q,,,,
Shortcut=T,app.exe,,,Start App,app.exe
Shortcut=P,app.exe,..\..\Escaped,,Bad,
SCRIPT
    make_installer
    check "Shortcut lines" drive nowindow exit:0 -- -s "-d$(windows_path "$work/out")"
    users="$WINEPREFIX/drive_c/users"
    link_of() { find "$users" -path "*$1" -name "$(basename "$1")" | head -n1; }
    dest=$(windows_path "$work/out")
    read_link() { "$run" "$tools/read_link.exe" "$(windows_path "$1")" | tr -d '\r'; }
    desktop=$(link_of Desktop/app.exe.lnk) chess=$(link_of "Programs/Zub Games/Chess.lnk")
    quiet=$(link_of "Start Menu/q.lnk") startup=$(link_of "StartUp/Start App.lnk")
    check "desktop link" test -n "$desktop"
    check "Programs\\Zub Games\\Chess.lnk" test -n "$chess"
    check "Start menu q.lnk" test -n "$quiet"
    check "Startup link named Start App" test -n "$startup"
    if [ -n "$desktop" ]; then
      read_link "$desktop" >link.txt; cat link.txt
      check "desktop: the target in the destination" grep -qxF "target $dest\app.exe" link.txt
      check "desktop: the destination as working folder" grep -qxF "folder $dest" link.txt
      check "desktop: the description" grep -qxF "description My App" link.txt
    fi
    if [ -n "$chess" ]; then
      read_link "$chess" >link.txt; cat link.txt
      check "Chess: target and -x" grep -qxF "arguments -x" link.txt
    fi
    if [ -n "$startup" ]; then
      read_link "$startup" >link.txt; cat link.txt
      check "Start App: icon" grep -qF "icon app.exe,0" link.txt
    fi
    check "no link outside its special folder" test -z "$(find "$WINEPREFIX/drive_c" -name 'Bad.lnk')"
    rm -rf "$desktop" "$quiet" "$startup" "$(dirname "$chess")"
    ;;
  save_path)
    make_payload
    printf 'Path=C:\\Zub Games\\Chess\r\nSavePath\r\n' >script.txt
    make_installer
    chosen=$(windows_path "$work/chosen")
    check "the Path is proposed; another folder is chosen" \
      drive "wait:$title" 'text:101:C:\Zub Games\Chess' "settext:101:$chosen" click:1 exit:0 -- ""
    check "the files went there" same_tree chosen
    wine reg query 'HKCU\Software\Moxel SFX' 2>/dev/null | tr -d '\r' >reg.txt; cat reg.txt
    check "the registry holds it under C%%Zub Games%Chess" grep -qF "C%%Zub Games%Chess    REG_SZ    $chosen" reg.txt
    check "the next run proposes the remembered folder" \
      drive "wait:$title" "text:101:$chosen" click:2 exit:255 -- ""
    wine reg delete 'HKCU\Software\Moxel SFX' /f >/dev/null 2>&1
    ;;
  temp_mode)
    make_payload
    cp "$tools/record_run.exe" payload/app.exe
    printf 'TempMode=Install the demo now?@Demo\r\nSetup=app.exe\r\n' >script.txt
    make_installer
    export RECORD_FILE RECORD_SLEEP=1000
    RECORD_FILE=$(windows_path "$work/record.txt")
    # TempMode starts the installation by itself once the question is answered.
    check "the question, then the installation into a fresh folder, Setup waited for" \
      drive wait:Demo "text:65535:Install the demo now?" click:6 exit:0 -- ""
    cat record.txt
    check "Setup ran in a ZubSFX folder with the files" grep -q '^cwd .*\\ZubSFX[0-9]*$' record.txt
    check "after the extraction" grep -q '^data.bin present$' record.txt
    folder=$(unix_path "$(sed -n 's/^cwd //p' record.txt | head -n1)")
    echo "TempMode folder: $folder"
    check "the folder is removed afterwards" test -n "$folder" -a ! -e "$folder"
    rm -f record.txt
    check "-s: no question" drive nowindow exit:0 -- -s
    check "Setup ran" grep -q '^run app.exe$' record.txt
    # Declined: nothing installed; the folder the installer was started from stays whatever its name.
    mkdir -p ZubSFXdownloads && cp setup.exe ZubSFXdownloads/
    (cd ZubSFXdownloads && "$run" "$driver" wait:Demo click:7 exit:255 -- "$(windows_path "$work/ZubSFXdownloads/setup.exe")" | tr -d '\r' >../drive.log)
    cat drive.log
    check "No gives 255" grep -q '^RESULT ok$' drive.log
    check "the folder it was started from stays" test -e ZubSFXdownloads/setup.exe
    ;;
  volumes)
    make_payload
    head -c 700000 /dev/urandom >payload/big.bin
    make_installer -m0 -v300k --old-names
    check "the installer and two volumes beside it" test -e setup.z00 -a -e setup.z01
    check "-s: everything from all three files" drive nowindow exit:0 -- -s "-d$(windows_path "$work/out")"
    check "the files" same_tree out
    # A volume that is not where the set expects it: the prompt names it, the driver types the
    # file's new place, and the run completes.
    mkdir -p moved && mv setup.z01 moved/setup.z01
    check "the prompt for the missing volume, answered with its new place" \
      drive "wait:$title" click:1 "wait:Next volume is required" print:101 "$(shot next_volume_prompt)" \
            "settext:101:$(windows_path "$work/moved/setup.z01")" click:1 exit:0 -- "-d$(windows_path "$work/out2")"
    check "the prompt held the expected name" grep -qF 'setup.z01' drive.log
    check "the files" same_tree out2
    check "Cancel in the prompt: the required volume is absent" \
      drive "wait:$title" click:1 "wait:Next volume is required" click:2 wait:Error print:65535 click:1 "wait:$title" \
            "text:103:The required volume is absent" print:103 click:1 exit:3 -- "-d$(windows_path "$work/out3")"
    ;;
  *)
    echo "unknown scenario $scenario"; exit 2 ;;
esac

keep_shots
[ "$failures" -eq 0 ] && echo "PASS $scenario" || { echo "$failures check(s) failed in $scenario"; exit 1; }
