#!/usr/bin/env bash
# The publisher's path end to end, with the module of the win32 build run under Wine:
#
#   publisher.sh install BUILD_DIR MODULE   cmake --install into a temporary prefix and the
#                                           Debian package from cpack, unpacked with dpkg-deb:
#                                           each zub alone (no module named) makes an installer
#                                           that extracts silently under Wine
#   publisher.sh guide ZUB MODULE           every example script of docs/publishers-guide.md in
#                                           an installer, run silently under Wine
#   publisher.sh sign ZUB MODULE            zub sfx --sign with a throw-away certificate: the
#                                           signature verifies, the installer lists, tests and
#                                           extracts silently; a tampered copy fails to verify
set -uo pipefail
scenario=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scripts="$here/../../scripts"
target=$(realpath "$2")  # the build folder (install) or zub
module=$(realpath "$3")
[ -f "$module" ] || { echo "FAIL: no module at $3 (build the win32 preset first)"; exit 1; }

work=$(mktemp -d)
cleanup() {
  [ -f "$work/wine/env" ] && "$scripts/wine-test-env.sh" cleanup "$work/wine" > /dev/null 2>&1
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

windows_path() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
mkdir -p payload/docs
printf 'Hello from the installer.\r\n' > payload/docs/readme.txt
head -c 100000 /dev/urandom > payload/data.bin

# One Wine prefix for the scenario's installers.
wine_ready=0
run_installer() {  # INSTALLER DESTINATION: silent extraction, exit code 0, the payload there
  if [ "$wine_ready" = 0 ]; then
    "$scripts/wine-test-env.sh" setup "$work/wine" > wine-setup.log 2>&1 || { cat wine-setup.log; fail "no Wine prefix"; return 1; }
    wine_ready=1
  fi
  ZUB_WINE_STATE="$work/wine" timeout -k 5 120 "$scripts/wine-run.sh" "$1" -s "-d$(windows_path "$work/$2")" > run.log 2>&1
  local rc=$?
  [ "$rc" = 0 ] || { fail "$1 exit code $rc under Wine: $(head -c 300 run.log)"; return 1; }
  # A guide example's Setup program leaves its mark beside the files.
  diff -r -x installed.txt payload "$2" > /dev/null || fail "$1 extracted a different tree into $2"
}

# The verifier names a calculated checksum only when it differs from the stored one.
checksum_consistent() {
  osslsigncode verify -in "$1" 2>&1 | grep -q "Calculated PE checksum" && fail "$1: the PE checksum is not the file's"
}

# ZUB [PREFIX]: an installer made with that zub alone, no module named, tested and run.
installer_from() {
  local zub=$1 name=$2
  (cd payload && env -u ZUB_SFX_MODULE "$zub" a -q --installer "$work/$name-a.exe" docs data.bin) \
    || { fail "$name: zub a --installer exit $?"; return; }
  env -u ZUB_SFX_MODULE "$zub" a -q -ep1 "$name.zub" payload/docs payload/data.bin || fail "$name: zub a exit $?"
  env -u ZUB_SFX_MODULE "$zub" sfx "$name.zub" "$name-sfx.exe" || fail "$name: zub sfx without a module exit $?"
  for installer in "$name-a.exe" "$name-sfx.exe"; do
    # The module's headers (the first 1 KB) carry the installer's checksum.
    cmp -s -i 1024 -n "$(($(stat -c %s "$module") - 1024))" "$module" "$installer" \
      || fail "$installer does not start with the installed module"
    "$zub" t "$installer" > /dev/null 2>&1 || fail "$installer does not test clean"
    checksum_consistent "$installer"
  done
  run_installer "$name-a.exe" "out-$name"
}

case $scenario in
  install)
    build=$target
    cmake --install "$build" --prefix "$work/prefix" > install.log 2>&1 || { cat install.log; fail "cmake --install exit $?"; }
    for f in bin/zub share/man/man1/zub.1 share/zub/zubsfx.exe; do
      [ -f "prefix/$f" ] || fail "cmake --install left out $f"
    done
    cmp -s "$module" prefix/share/zub/zubsfx.exe || fail "the installed module is not the build's"
    installer_from "$work/prefix/bin/zub" prefix
    # A module named by ZUB_SFX_MODULE wins over the installed one; a missing one is an error.
    ZUB_SFX_MODULE=/nonexistent/zubsfx.exe prefix/bin/zub sfx prefix.zub none.exe > /dev/null 2>&1 \
      && fail "zub sfx took another module than the one ZUB_SFX_MODULE names"
    (cd "$build" && cpack -G DEB -B "$work/deb" > "$work/cpack.log" 2>&1) || { cat cpack.log; fail "cpack -G DEB exit $?"; }
    deb=$(ls deb/*.deb 2>/dev/null | head -1)
    if [ -z "$deb" ]; then
      fail "cpack made no .deb"
    else
      [ "$(dpkg-deb -f "$deb" Package)" = zub ] || fail "the package is named $(dpkg-deb -f "$deb" Package)"
      dpkg-deb -x "$deb" unpacked || fail "dpkg-deb -x exit $?"
      installer_from "$work/unpacked/usr/bin/zub" deb
    fi
    ;;
  sign)
    zub=$target
    openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
      -subj "/CN=Throwaway Publisher" -addext extendedKeyUsage=codeSigning > openssl.log 2>&1 \
      || { cat openssl.log; fail "openssl exit $?"; }
    "$zub" a -q -ep1 app.zub payload/docs payload/data.bin || fail "zub a exit $?"
    "$zub" sfx --sign cert.pem key.pem "$module" app.zub signed.exe > sign.log 2>&1 || fail "zub sfx --sign: $(cat sign.log)"
    [ -e signed.exe.unsigned ] && fail "the unsigned installer was left behind"
    osslsigncode verify -CAfile cert.pem -in signed.exe > verify.log 2>&1 || { cat verify.log; fail "the signed installer does not verify"; }
    grep -q "Calculated PE checksum" verify.log && fail "the PE checksum is not the file's: $(grep -i checksum verify.log)"
    # The first volume of an installer set is signed the same way.
    "$zub" a -q -m0 -v40k --sfx "$module" vol.exe payload/data.bin > /dev/null || fail "zub a --sfx -v exit $?"
    [ -e vol.part2.zub ] || fail "the volume installer is not split: $(ls vol*)"
    checksum_consistent vol.part1.exe
    # The certificate table behind the archive changes nothing for zub or the module.
    [ "$("$zub" l --json signed.exe | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["entries"]))')" = 3 ] \
      || fail "zub l of the signed installer"
    "$zub" t signed.exe > /dev/null 2>&1 || fail "zub t of the signed installer"
    "$zub" x -q -o xout signed.exe > /dev/null 2>&1 && diff -r payload xout > /dev/null || fail "zub x of the signed installer"
    run_installer signed.exe out-signed
    # One byte of the archive changed: the signature no longer holds.
    cp signed.exe tampered.exe
    python3 - tampered.exe "$(stat -c %s "$module")" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[int(sys.argv[2]) + 100] ^= 0x01
open(sys.argv[1], "wb").write(data)
PY
    osslsigncode verify -CAfile cert.pem -in tampered.exe > tampered.log 2>&1 && fail "the tampered installer verifies"
    ;;
  guide)
    # Every example script of the publisher's guide, as the guide shows it, in an installer run
    # silently under Wine.
    zub=$target
    python3 - "$here/../../docs/publishers-guide.md" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for n, block in enumerate(re.findall(r"```zubscript\n(.*?)```", text, re.S), 1):
    open(f"example{n}.txt", "w", encoding="utf-8").write(block.replace("\n", "\r\n"))
PY
    [ -e example4.txt ] || fail "the guide has $(ls example*.txt 2>/dev/null | wc -l) example scripts, 4 expected"
    for script in example*.txt; do
      name=${script%.txt}
      "$zub" a -q -ep1 -z "$script" --sfx "$module" "$name.exe" payload/* || { fail "$name: zub a exit $?"; continue; }
      # A script that deletes old files finds one to delete.
      if grep -q '^Delete=\*\.tmp' "$script"; then mkdir -p "out-$name" && : > "out-$name/stale.tmp"; fi
      run_installer "$name.exe" "out-$name"
    done
    ;;
  *)
    echo "unknown scenario $scenario"; exit 2 ;;
esac

[ "$failures" = 0 ] && echo "all $scenario checks passed"
exit "$failures"
