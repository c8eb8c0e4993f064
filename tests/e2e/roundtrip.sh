#!/usr/bin/env bash
# Round trips through zub: a generated tree is archived with "zub a", tested with "zub t" and
# extracted with "zub x"; bytes, names, folders, times and the read-only attribute must come
# back. Then damaged copies of the archive must fail the way they should.
#
#   roundtrip.sh ZUB            the host build
#   roundtrip.sh --wine ZUB.EXE the Windows build under Wine (ZUB_WINE_STATE names the prefix)
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine=0
if [ "${1:-}" = --wine ]; then wine=1; shift; fi
zub_binary=$(realpath "$1")
zub() {
  if [ "$wine" = 1 ]; then "$here/../../scripts/wine-run.sh" "$zub_binary" "$@"; else "$zub_binary" "$@"; fi
}

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- the tree ---------------------------------------------------------------------------------
mkdir -p tree/empty "tree/sub folder/deeper" tree/Привет tree/漢字
printf 'hello-marker-0123456789\n' > tree/hello.txt
: > tree/empty.bin
head -c 65536 /dev/urandom > "tree/sub folder/64k.bin"
head -c 300001 /dev/urandom > "tree/sub folder/deeper/big.bin"
printf 'ü' > "tree/Привет/ünïcode ☃.txt"
printf 'cjk' > "tree/漢字/名前.dat"
printf 'ro' > tree/readonly.txt
touch -d '2001-02-03 04:05:06.1234567' tree/hello.txt
touch -d '1999-12-31 23:59:59' "tree/sub folder/64k.bin"
touch -d '2024-02-29 12:00:01.5' "tree/漢字/名前.dat"
chmod a-w tree/readonly.txt
# A path close to the 1,023-character limit of a name (the host only: Windows calls stop at 260).
if [ "$wine" = 0 ]; then
  long=tree
  for i in 1 2 3 4 5 6 7 8 9; do long="$long/$(printf 'd%02d%0100d' "$i" 0)"; done
  mkdir -p "$long"
  printf 'deep' > "$long/$(printf 'f%070d' 0).txt"
fi

# --- create, list, test, extract --------------------------------------------------------------
zub a -q t.zub tree > a.log 2>&1 || fail "zub a exit $? ($(cat a.log))"
zub l t.zub > l.log 2>&1 || fail "zub l exit $?"
grep -q 'ünïcode ☃.txt' l.log || fail "listing lacks the Unicode name"
zub t t.zub > t.log 2>&1 || fail "zub t exit $? ($(cat t.log))"
zub x -q -o out t.zub > x.log 2>&1 || fail "zub x exit $? ($(cat x.log))"
diff -r tree out/tree > diff.log 2>&1 || fail "extracted tree differs: $(head -5 diff.log)"

# A comment file becomes the archive's comment; the entries are unchanged by it.
printf 'Title=Demo\r\nText\r\n{\r\nH\xc3\xa9llo\r\n}\r\n' > script.txt
zub a -q -z script.txt c.zub tree/hello.txt > c.log 2>&1 || fail "zub a -z exit $? ($(cat c.log))"
zub l c.zub > cl.log 2>&1 || fail "zub l of a commented archive exit $?"
grep -q 'with comment' cl.log || fail "the comment was not found: $(head -2 cl.log)"
zub t c.zub > ct.log 2>&1 || fail "zub t of a commented archive exit $?"
# zub c prints it back as it was given (UTF-8), packed or stored, and with -hp encrypted.
for level in 0 5; do
  zub c "c$level.zub" > /dev/null 2>&1 && fail "zub c of a missing archive succeeded"
  zub a -q "-m$level" -z script.txt "c$level.zub" tree/hello.txt > /dev/null 2>&1 || fail "zub a -m$level -z exit $?"
  zub c "c$level.zub" > cc.txt 2> cc.log || fail "zub c exit $? ($(cat cc.log))"
  cmp -s script.txt cc.txt || fail "zub c -m$level printed $(od -c cc.txt | head -3)"
done
zub a -q -hpsesame -z script.txt ch.zub tree/hello.txt > /dev/null 2>&1 || fail "zub a -hp -z exit $?"
zub c -psesame ch.zub > cc.txt 2> cc.log || fail "zub c -p exit $? ($(cat cc.log))"
cmp -s script.txt cc.txt || fail "zub c of an encrypted comment printed $(head -c 80 cc.txt)"
zub x -q -psesame -o hpout ch.zub > /dev/null 2>&1 || fail "zub x -p of a -hp archive exit $?"
cmp -s tree/hello.txt hpout/tree/hello.txt || fail "the -hp archive extracted wrong"
zub x -q -pwrong -o hpbad ch.zub > /dev/null 2>&1
[ $? = 3 ] || fail "a wrong password for encrypted headers did not give exit code 3"
[ -e hpbad/tree/hello.txt ] && fail "a wrong password left a file behind"

# Times to the 100 ns the format keeps; the read-only attribute as missing write bits.
for f in hello.txt "sub folder/64k.bin" "漢字/名前.dat"; do
  want=$(stat -c %.7Y "tree/$f" 2>/dev/null)
  got=$(stat -c %.7Y "out/tree/$f" 2>/dev/null)
  [ "$want" = "$got" ] || fail "time of $f: $got, expected $want"
done
[ -w out/tree/readonly.txt ] && [ "$(id -u)" != 0 ] && fail "readonly.txt is writable"
stat -c %A out/tree/readonly.txt | grep -q '^-r-.r..r..$' || fail "readonly.txt mode $(stat -c %A out/tree/readonly.txt)"
[ -d out/tree/empty ] || fail "the empty folder is missing"

# Extracting again without -y keeps the existing files and asks nothing (no terminal).
printf 'changed' > out/tree/hello.txt
zub x -q -o out t.zub 'tree\hello.txt' > again.log 2>&1
[ "$(cat out/tree/hello.txt)" = changed ] || fail "an existing file was replaced without -y"
zub x -q -y -o out t.zub > again.log 2>&1 || fail "zub x -y exit $?"
cmp -s tree/hello.txt out/tree/hello.txt || fail "-y did not replace hello.txt"

# A name that does not fit below a longer destination is refused, never cut to another name.
if [ "$wine" = 0 ]; then
  zub x -q -o "$(printf 'x%020d' 0)" t.zub > deep.log 2>&1
  rc=$?
  [ "$rc" = 9 ] || fail "a name too long for the destination gave exit $rc, expected 9"
  grep -q "Cannot create tree" deep.log || fail "no message for the name too long: $(cat deep.log)"
  [ "$(find "$(printf 'x%020d' 0)" -type f -name 'f0*' | wc -l)" = 0 ] || fail "a cut name was created"
fi

# Names another system may store but Windows refuses come out with "_" in place, reported as
# not created under their own name (the host's file system can hold them, so they are made here).
if [ "$wine" = 0 ]; then
  mkdir -p odd
  for n in 'a?b.txt' 'CON' 'nul.txt' 'x:y.txt' 'bar|.txt'; do printf '%s' "$n" > "odd/$n"; done
  zub a -q odd.zub odd > odd.log 2>&1 || fail "zub a of odd names exit $?"
  zub x -q -o oddout odd.zub > oddx.log 2>&1
  rc=$?
  [ "$rc" = 9 ] || fail "odd names gave exit $rc, expected 9"
  for pair in 'a?b.txt:a_b.txt' 'CON:CON_' 'nul.txt:nul_.txt' 'x:y.txt:x_y.txt' 'bar|.txt:bar_.txt'; do
    from=${pair%:*}; to=${pair##*:}
    [ "$(cat "oddout/odd/$to" 2>/dev/null)" = "$from" ] || fail "$from was not extracted as $to"
  done
  [ "$(find oddout -type f | wc -l)" = 5 ] || fail "odd names: $(find oddout -type f)"
fi

# --- packing: every method, solid archives ---------------------------------------------------
# A few MB of text, program code, zeros and noise; small similar files for the solid stream.
mkdir -p packtree/text packtree/bin packtree/small
cat "$here"/../../src/*/*.cpp "$here"/../../src/*/*.h 2>/dev/null | head -c 600000 > packtree/text/sources.txt
seq 1 120000 > packtree/text/numbers.txt
head -c 700000 "$zub_binary" > packtree/bin/program.bin
head -c 1000000 /dev/zero > packtree/bin/zeros.bin
head -c 150000 /dev/urandom > packtree/bin/noise.bin
for i in $(seq 1 30); do sed -n "$((i * 40)),$((i * 40 + 60))p" packtree/text/sources.txt > "packtree/small/part$i.txt"; done
: > packtree/small/empty.txt
zub a -q -m0 p0.zub packtree > p0.log 2>&1 || fail "zub a -m0 exit $? ($(cat p0.log))"
stored_size=$(stat -c %s p0.zub)
for m in 1 2 3 4 5 s1 s3 s5; do
  case $m in s*) switches="-s -m${m#s}" ;; *) switches="-m$m" ;; esac
  zub a -q $switches "p$m.zub" packtree > "p$m.log" 2>&1 || fail "zub a $switches exit $? ($(cat "p$m.log"))"
  zub t "p$m.zub" > "pt$m.log" 2>&1 || fail "zub t of $switches exit $? ($(tail -3 "pt$m.log"))"
  zub x -q -o "pout$m" "p$m.zub" > "px$m.log" 2>&1 || fail "zub x of $switches exit $? ($(tail -3 "px$m.log"))"
  diff -r packtree "pout$m/packtree" > /dev/null 2>&1 || fail "$switches: the extracted tree differs"
  size=$(stat -c %s "p$m.zub")
  [ "$size" -lt $((stored_size * 6 / 10)) ] || fail "$switches: $size bytes, stored $stored_size"
done
zub a -q -m1 src1.zub packtree/text/sources.txt > /dev/null 2>&1
zub a -q -m5 src5.zub packtree/text/sources.txt > /dev/null 2>&1
[ "$(stat -c %s src5.zub)" -lt "$(stat -c %s src1.zub)" ] || fail "-m5 packs text no smaller than -m1"
# PPM blocks: forced with an order and a memory size (a 1 MB model restarts several times on a
# few MB), chosen for text by -m5 (smaller than the LZ blocks of -m3), one model through a
# solid group, binary data included, and a file of text, program code and text again that -m5
# codes in blocks of both kinds.
mkdir -p ppmtree
cp -r packtree/text packtree/small ppmtree/
head -c 200000 "$zub_binary" > ppmtree/program.bin
cat packtree/text/sources.txt packtree/bin/program.bin packtree/text/sources.txt > ppmtree/mixed.bin
seq 1 700000 > ppmtree/numbers.txt
for ppm in "--ppm=2:1" "--ppm=64:1" "-s --ppm=6:1" "-s -m5" "--ppm"; do
  tag=$(printf '%s' "$ppm" | tr -c 'a-z0-9' '_')
  zub a -q $ppm "ppm$tag.zub" ppmtree > "ppm$tag.log" 2>&1 || fail "zub a $ppm exit $? ($(cat "ppm$tag.log"))"
  zub t "ppm$tag.zub" > "ppmt$tag.log" 2>&1 || fail "zub t of $ppm exit $? ($(tail -3 "ppmt$tag.log"))"
  zub x -q -o "ppmout$tag" "ppm$tag.zub" > /dev/null 2>&1 || fail "zub x of $ppm exit $?"
  diff -r ppmtree "ppmout$tag/ppmtree" > /dev/null 2>&1 || fail "$ppm: the extracted tree differs"
done
zub a -q -m3 src3.zub packtree/text/sources.txt > /dev/null 2>&1
[ "$(stat -c %s src5.zub)" -lt "$(stat -c %s src3.zub)" ] || fail "-m5 does not pack text smaller than -m3"
zub a -q --ppm=1 bad.zub ppmtree > /dev/null 2>&1
[ $? = 7 ] || fail "--ppm=1 was not refused as a bad command line"
zub a -q -m3 small.zub packtree/small > /dev/null 2>&1
zub a -q -s -m3 small_solid.zub packtree/small > /dev/null 2>&1
[ "$(stat -c %s small_solid.zub)" -lt "$(stat -c %s small.zub)" ] || fail "solid packs similar files no smaller"
zub l ps3.zub > pl.log 2>&1 || fail "zub l of a solid archive exit $?"
# One file from the middle of a solid archive: everything before it is decoded, not written.
zub x -q -o sel ps3.zub 'packtree\small\part17.txt' > sel.log 2>&1 || fail "zub x of one solid entry exit $?"
cmp -s packtree/small/part17.txt sel/packtree/small/part17.txt || fail "the solid entry came out wrong"
[ "$(find sel -type f | wc -l)" = 1 ] || fail "extracting one solid entry wrote $(find sel -type f | wc -l) files"

# --- x86 filter: PE images (Wine's 32-bit DLLs) with and without it --------------------------
dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
mkdir -p x86tree
for name in msvcrt comctl32 opencl fwpuclnt; do cp "$dlls/$name.dll" x86tree/ 2>/dev/null; done
if [ "$(find x86tree -type f | wc -l)" != 4 ]; then
  fail "the x86-filter checks need msvcrt, comctl32, opencl and fwpuclnt.dll in $dlls (libwine:i386)"
else
  for switches in "-m3" "-s -m3" "-m5"; do
    tag=$(echo "$switches" | tr -d ' -')
    zub a -q $switches "x$tag.zub" x86tree > /dev/null 2>&1 || fail "zub a $switches of DLLs exit $?"
    zub a -q -nf $switches "xnf$tag.zub" x86tree > /dev/null 2>&1 || fail "zub a -nf $switches of DLLs exit $?"
    zub t "x$tag.zub" > "xt$tag.log" 2>&1 || fail "zub t of filtered DLLs ($switches) exit $? ($(tail -3 "xt$tag.log"))"
    zub x -q -o "xout$tag" "x$tag.zub" > /dev/null 2>&1 || fail "zub x of filtered DLLs ($switches) exit $?"
    diff -r x86tree "xout$tag/x86tree" > /dev/null 2>&1 || fail "$switches: the extracted DLLs differ"
    [ "$(stat -c %s "x$tag.zub")" -lt "$(stat -c %s "xnf$tag.zub")" ] || fail "$switches: DLLs no smaller with the x86 filter"
  done
fi

# --- channel filters: a table of records, a WAV and a BMP file, each smaller than with -nf ----
mkdir -p chtree
python3 - chtree <<'PY'
import math, random, struct, sys
random.seed(5)
out = sys.argv[1]
rows, t, v = [], 1700000000, 20000
for i in range(60000):
    t += 1000 + random.randrange(16); v += random.randrange(101) - 50
    rows.append(struct.pack("<IiIBBH", t, v, i // 3, random.randrange(4), 0, 0xFFFF))
open(out + "/table.dat", "wb").write(b"".join(rows))
for name, period in (("tone.wav", 20.0), ("tone2.wav", 27.0)):
    samples = b"".join(struct.pack("<hh", int(8000 * math.sin(i / period)) + random.randrange(-16, 17),
                                   int(6000 * math.sin(i / 33.0)) + random.randrange(-16, 17)) for i in range(150000))
    open(out + "/" + name, "wb").write(b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " +
        struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) + b"data" + struct.pack("<I", len(samples)) + samples)
w, h = 320, 240
pixels = b"".join(bytes(min(255, (x * 200 // w + y * (40 + 30 * c) // h + random.randrange(5))) for x in range(w) for c in range(3))
                  for y in range(h))
open(out + "/image.bmp", "wb").write(b"BM" + struct.pack("<IIIIiiHHIIiiII", 54 + len(pixels), 0, 54, 40, w, h, 1, 24, 0,
    len(pixels), 2835, 2835, 0, 0) + pixels)
PY
for f in table.dat tone.wav image.bmp; do
  zub a -q -m3 "ch_$f.zub" "chtree/$f" > /dev/null 2>&1 || fail "zub a of $f exit $?"
  zub a -q -nf -m3 "chnf_$f.zub" "chtree/$f" > /dev/null 2>&1 || fail "zub a -nf of $f exit $?"
  [ "$(stat -c %s "ch_$f.zub")" -lt "$(stat -c %s "chnf_$f.zub")" ] || fail "$f no smaller with filters"
done
zub a -q -s -m3 chs.zub chtree > /dev/null 2>&1 || fail "zub a -s of the channel tree exit $?"
for a in ch_table.dat ch_tone.wav ch_image.bmp chs; do
  zub x -q -o "chout_$a" "$a.zub" > /dev/null 2>&1 || fail "zub x of $a exit $?"
done
for f in table.dat tone.wav tone2.wav image.bmp; do
  [ "$f" = tone2.wav ] || cmp -s "chtree/$f" "chout_ch_$f/chtree/$f" || fail "$f came out wrong"
  cmp -s "chtree/$f" "chout_chs/chtree/$f" || fail "$f came out of the solid archive wrong"
done

# --- installers: the archive behind a module image is found and extracted -----------------
head -c 448512 /dev/zero > module.bin
zub sfx module.bin t.zub setup.exe > sfx.log 2>&1 || fail "zub sfx exit $? ($(cat sfx.log))"
zub a -q --sfx module.bin setup2.exe tree > sfx2.log 2>&1 || fail "zub a --sfx exit $? ($(cat sfx2.log))"
n=0
for installer in setup.exe setup2.exe; do
  n=$((n + 1))  # short destinations: the deepest name is close to the limit
  cmp -s -n 448512 module.bin "$installer" || fail "$installer does not start with the module"
  zub x -q -o "o$n" "$installer" > sfxx.log 2>&1 || fail "zub x $installer exit $? ($(cat sfxx.log))"
  diff -r tree "o$n/tree" > /dev/null 2>&1 || fail "$installer extracts a different tree"
done
# zub sfx --script puts a script into the installer, replacing the archive's own comment.
printf 'Title=Other\r\n' > other.txt
zub sfx --script other.txt module.bin c.zub setup3.exe > sfx3.log 2>&1 || fail "zub sfx --script exit $? ($(cat sfx3.log))"
zub c setup3.exe > cc.txt 2>&1 || fail "zub c of the installer exit $?"
cmp -s other.txt cc.txt || fail "the installer's script is $(head -c 80 cc.txt)"
zub t setup3.exe > /dev/null 2>&1 || fail "the installer with a new script does not test clean"
zub sfx --script other.txt module.bin ch.zub setup4.exe > /dev/null 2>&1 && fail "a script went into an archive with encrypted headers"
head -c 600000 /dev/zero > huge_module.bin
zub sfx huge_module.bin t.zub far.exe > far.log 2>&1 && fail "an archive beyond the module's search was accepted"
[ -e far.exe ] && fail "a refused installer was left behind"

offset_of() { grep -obaF "$1" "$2" | head -1 | cut -d: -f1; }
flip() {  # flip one byte of file $1 at offset $2
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte ^ 0x55) & 0xFF)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# --- volume sets: entries split over several files, read back across them --------------------
mkdir -p voltree
head -c 900000 /dev/urandom > voltree/noise.bin
seq 1 150000 > voltree/numbers.txt
cp packtree/text/sources.txt voltree/
n=0
for v in "-m0" "-m3" "-s -m3" "-m3 -psecret" "-m0 --old-names" "-s -m5 --old-names"; do
  n=$((n + 1))
  mkdir -p "vol$n"
  zub a -q $v -v300k "vol$n/set.zub" voltree > "vol$n.log" 2>&1 || fail "zub a $v -v300k exit $? ($(cat "vol$n.log"))"
  count=$(find "vol$n" -type f | wc -l)
  [ "$count" -ge 3 ] || fail "$v -v300k made $count volumes"
  case $v in *old-names*) first="vol$n/set.zub" ;; *) first="vol$n/set.part1.zub" ;; esac
  case $v in *-psecret*) pw=-psecret ;; *) pw= ;; esac
  zub t $pw "$first" > "volt$n.log" 2>&1 || fail "zub t of the $v set exit $? ($(tail -3 "volt$n.log"))"
  zub x -q $pw -o "volout$n" "$first" > "volx$n.log" 2>&1 || fail "zub x of the $v set exit $? ($(tail -3 "volx$n.log"))"
  diff -r voltree "volout$n/voltree" > /dev/null 2>&1 || fail "$v: the tree from $count volumes differs"
done
zub l vol1/set.part1.zub > voll.log 2>&1 || fail "zub l of a volume set exit $?"
tr -d '\r' < voll.log | grep -q ' 3 files$' || fail "zub l of a volume set: $(tail -1 voll.log)"
# A damaged byte in the middle of a split entry's part: its packed CRC names it.
cp -r vol1 voldmg
flip voldmg/set.part2.zub $(($(stat -c %s voldmg/set.part2.zub) / 2))
zub x -o voldmgout voldmg/set.part1.zub > voldmg.log 2>&1
rc=$?
[ "$rc" = 3 ] || fail "a damaged volume gave exit $rc, expected 3"
grep -q 'Packed data CRC failed in voltree' voldmg.log || fail "no packed-data CRC message: $(grep -v Extracting voldmg.log)"
# A missing volume is asked for; no answer is a Cancel.
cp -r vol1 volmiss
mv volmiss/set.part3.zub volmiss/elsewhere.zub
zub x -o volmissout volmiss/set.part1.zub < /dev/null > volmiss.log 2>&1
rc=$?
[ "$rc" = 0 ] && fail "a missing volume gave exit 0"
grep -q 'set.part3.zub is missing' volmiss.log || fail "no question for the missing volume: $(tail -3 volmiss.log)"
grep -q 'The required volume is absent' volmiss.log || fail "no absent-volume message: $(tail -3 volmiss.log)"
# The next volume under the old scheme's name is taken without asking.
mkdir -p voltwo/data
head -c 400000 /dev/urandom > voltwo/data/r.bin
zub a -q -m0 -v300k voltwo/set.zub voltwo/data > /dev/null 2>&1 || fail "zub a of a two-volume set exit $?"
mv voltwo/set.part2.zub voltwo/set.part1.z00
zub x -q -o voltwoout voltwo/set.part1.zub < /dev/null > voltwo.log 2>&1 || fail "the old-scheme fallback: exit $? ($(tail -2 voltwo.log))"
cmp -s voltwo/data/r.bin voltwoout/voltwo/data/r.bin || fail "the old-scheme fallback extracts different data"
# A next volume that holds no continuation of the split entry belongs to another set.
cp -r vol1 volforeign
cp t.zub volforeign/set.part2.zub
zub x -o volforeignout volforeign/set.part1.zub < /dev/null > volforeign.log 2>&1
rc=$?
[ "$rc" = 0 ] && fail "a volume of another archive gave exit 0"
grep -q 'The required volume is absent' volforeign.log || fail "no absent-volume message for a foreign volume: $(tail -3 volforeign.log)"
[ -e volforeignout/tree ] && fail "the foreign volume's entries were extracted"
# The installer as the first volume of a set, in both naming schemes.
zub a -q -m0 -v300k --sfx module.bin volsfx.exe voltree > volsfx.log 2>&1 || fail "zub a --sfx -v exit $? ($(cat volsfx.log))"
zub a -q -m0 -v300k --old-names --sfx module.bin volold.exe voltree > volold.log 2>&1 || fail "zub a --sfx -v --old-names exit $? ($(cat volold.log))"
for first in volsfx.part1.exe volold.exe; do
  cmp -s -n 448512 module.bin "$first" || fail "$first does not start with the module"
  zub x -q -o "out_$first" "$first" > /dev/null 2>&1 || fail "zub x $first exit $?"
  diff -r voltree "out_$first/voltree" > /dev/null 2>&1 || fail "the set behind $first extracts a different tree"
done
[ -e volsfx.part2.zub ] && [ -e volold.z00 ] || fail "the next volumes after the installers: $(ls vol*.* | head)"

# --- damage: zub t and zub x meet the same damaged archives ----------------------------------
# damaged NAME EXIT MESSAGE [SWITCHES...] ARCHIVE [MASKS...]: both commands end with EXIT, say
# MESSAGE and say the same.
damaged() {
  local name=$1 want=$2 message=$3
  shift 3
  zub t "$@" > "dt_$name.log" 2>&1
  local t_rc=$?
  zub x -q -o "dx_$name" "$@" > "dx_$name.log" 2>&1
  local x_rc=$?
  [ "$t_rc" = "$want" ] || fail "$name: zub t exit $t_rc, expected $want ($(head -3 "dt_$name.log"))"
  [ "$x_rc" = "$want" ] || fail "$name: zub x exit $x_rc, expected $want ($(head -3 "dx_$name.log"))"
  grep -qF "$message" "dt_$name.log" || fail "$name: zub t did not say \"$message\": $(head -3 "dt_$name.log")"
  grep -q '^All OK' "dt_$name.log" && fail "$name: zub t said All OK"
  tr -d '\r' < "dt_$name.log" > t.msg
  tr -d '\r' < "dx_$name.log" > x.msg
  cmp -s t.msg x.msg || fail "$name: zub t and zub x differ: $(diff t.msg x.msg | head -4)"
}
# damaged_copy NAME SOURCE OFFSET: a copy of SOURCE with the byte at OFFSET flipped, in NAME.
damaged_copy() { cp "$2" "$1"; flip "$1" "$3"; }
middle() { echo $(($(stat -c %s "$1") / 2)); }

zub a -q -m0 dmg_stored.zub packtree/text/sources.txt > /dev/null 2>&1 || fail "zub a -m0 of sources.txt exit $?"
zub a -q -psecret -m3 dmg_enc.zub packtree/text/sources.txt > /dev/null 2>&1 || fail "zub a -p of sources.txt exit $?"
# The PPM and solid archives hold one large file behind at most a small one, so that the byte
# in the middle is always in packed data, never in a header, whatever the build's program bytes.
zub a -q --ppm=2:1 dmg_ppm.zub packtree/text/sources.txt > /dev/null 2>&1 || fail "zub a --ppm of sources.txt exit $?"
zub a -q -s -m3 dmg_solid.zub packtree/small/part1.txt packtree/text/sources.txt > /dev/null 2>&1 \
  || fail "zub a -s of two files exit $?"
damaged_copy stored.zub dmg_stored.zub "$(middle dmg_stored.zub)"
damaged_copy lz.zub src3.zub "$(middle src3.zub)"
damaged_copy ppm.zub dmg_ppm.zub "$(middle dmg_ppm.zub)"
damaged_copy filtered.zub ch_table.dat.zub "$(middle ch_table.dat.zub)"
damaged_copy enc.zub dmg_enc.zub "$(middle dmg_enc.zub)"
damaged_copy solid.zub dmg_solid.zub "$(middle dmg_solid.zub)"
cp t.zub data.zub
flip data.zub "$(($(offset_of hello-marker data.zub) + 3))"

damaged stored 3 'CRC failed in packtree\text\sources.txt' stored.zub
damaged lz 3 'CRC failed in packtree\text\sources.txt' lz.zub
damaged ppm 3 'CRC failed in packtree\text\sources.txt' ppm.zub
damaged filtered 3 'CRC failed in chtree\table.dat' filtered.zub
damaged encrypted 3 'CRC failed in the encrypted file packtree\text\sources.txt' -psecret enc.zub
damaged solid 3 'CRC failed in packtree\text\sources.txt' solid.zub
damaged small_stored 3 'CRC failed in tree\hello.txt' data.zub 'tree\hello.txt'
damaged volume 3 'Packed data CRC failed in voltree' voldmg/set.part1.zub
damaged password 3 'CRC failed in the encrypted file packtree\text\sources.txt (wrong password ?)' \
  -pwrong dmg_enc.zub
# zub x leaves none of the damaged entries' files behind.
for name in stored lz filtered encrypted small_stored password; do
  [ -z "$(find "dx_$name" -type f 2>/dev/null)" ] || fail "$name: zub x left $(find "dx_$name" -type f | head -1)"
done

# Only the damaged entry fails: the others of the archive come out.
zub x -o bad data.zub > bad.log 2>&1
rc=$?
[ "$rc" = 3 ] || fail "a flipped data byte in one entry gave exit $rc, expected 3"
[ -e bad/tree/hello.txt ] && fail "the damaged file was left behind"
cmp -s tree/readonly.txt bad/tree/readonly.txt || fail "an undamaged entry beside the damaged one was not extracted"

cp t.zub header.zub
name_at=$(offset_of 'hello.txt' header.zub)
flip header.zub "$((name_at - 20))"  # a field of hello.txt's header: its CRC no longer matches
zub x -o hdr header.zub > hdr.log 2>&1
rc=$?
[ "$rc" = 0 ] && fail "a damaged header gave exit 0"
grep -q 'header is corrupt' hdr.log || fail "no header message: $(cat hdr.log)"
zub t header.zub > hdrt.log 2>&1
t_rc=$?
[ "$t_rc" = "$rc" ] || fail "zub t of a damaged header: exit $t_rc, zub x $rc"
grep -q 'header is corrupt' hdrt.log || fail "no header message from zub t: $(cat hdrt.log)"

head -c 5 t.zub > short.zub
zub x -o none short.zub > short.log 2>&1
rc=$?
[ "$rc" = 0 ] && fail "a 5-byte archive gave exit 0"
grep -q 'unknown format or damaged' short.log || fail "no format message: $(cat short.log)"
zub t short.zub > shortt.log 2>&1
t_rc=$?
[ "$t_rc" = "$rc" ] || fail "zub t of a 5-byte archive: exit $t_rc, zub x $rc"
grep -q 'unknown format or damaged' shortt.log || fail "no format message from zub t: $(cat shortt.log)"

if [ "$failures" = 0 ]; then echo "roundtrip: all checks passed"; fi
exit $((failures > 0))
