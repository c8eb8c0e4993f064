#!/usr/bin/env bash
# Reproducible archives: one tree, copied twice with different access and change times, a
# different creation (and so listing) order and into different folders, packed in each mode and
# as an installer from each copy under a different time zone, umask and locale, must give the
# same bytes, as must one and two threads; with SOURCE_DATE_EPOCH no stored time may be later
# than it.
#
#   reproducible.sh ZUB
set -uo pipefail
zub=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One copy of the tree; its files are created in the order given, so the two copies list
# their folders differently where the file system keeps creation order.
make_tree() {
  local root=$1
  shift
  mkdir -p "$root/tree/docs" "$root/tree/bin"
  for name in "$@"; do
    case $name in
      *.txt) seq 1 4000 | sed "s/^/$name /" > "$root/tree/docs/$name" ;;
      *.bin) head -c 30000 /dev/zero | tr '\0' 'x' > "$root/tree/bin/$name"; printf '%s' "$name" >> "$root/tree/bin/$name" ;;
    esac
    touch -m -d '2020-05-06 07:08:09.5' "$root/tree/docs/$name" "$root/tree/bin/$name" 2>/dev/null
  done
  touch -m -d '2020-05-06 07:08:09' "$root/tree/docs" "$root/tree/bin" "$root/tree"
}
make_tree one/deep a.txt b.txt c.txt x.bin y.bin z.bin
sleep 1  # the second copy's change times differ
make_tree other z.bin y.bin x.bin c.txt b.txt a.txt
touch -a -d '2001-01-01' other/tree/docs/*.txt
cat one/deep/tree/docs/a.txt > /dev/null
head -c 448512 /dev/zero > module.bin

# The same archive from both copies, in each mode; the second run under another umask and
# locale. (The zone changes the local times the format stores; it is varied further down, where
# SOURCE_DATE_EPOCH makes zub store UTC clock times.)
pack() {
  local copy=$1 out=$2
  shift 2
  (cd "$copy" && "$zub" a -q "$@" "$work/$out" tree) || fail "zub a $* in $copy exit $?"
}
n=0
for switches in "-m0" "-m3" "-m5" "-m3 -s" "-m3 --sfx $work/module.bin"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  TZ=UTC pack one/deep "a$n" $switches
  # shellcheck disable=SC2086
  (umask 077; TZ=UTC LC_ALL=C.UTF-8 pack other "b$n" $switches)
  sum_a=$(sha256sum < "a$n" | cut -c1-64)
  sum_b=$(sha256sum < "b$n" | cut -c1-64)
  [ "$sum_a" = "$sum_b" ] || fail "$switches: $sum_a from one copy, $sum_b from the other"
done
cmp -s -n 448512 module.bin a5 || fail "the installer does not start with the module"

# One and two threads: files packed side by side in batches (more files than a batch holds, a
# file too large for one between them, an incompressible one stored instead, empty ones and
# folders, prose that -m5 puts into PPM blocks) give the archive of files packed one after another.
mkdir -p threads/tree/many threads/tree/empty
for i in $(seq 1 150); do seq "$i" 7 $((i * 40)) | sed "s/^/line $i /" > "threads/tree/many/f$i.txt"; done
seq 1 900000 > threads/tree/many/f75-large.txt
head -c 200000 /dev/urandom > threads/tree/many/f80-noise.bin
: > threads/tree/many/f90-empty.txt
awk 'BEGIN { srand(7); n = split("the window match of decoder a and block table length distance entry to solid", w, " ")
  for (i = 0; i < 60000; i++) printf "%s%s", w[int(rand() * rand() * n) + 1], (i % 11 == 10 ? ".\n" : " ") }' \
  > threads/tree/many/f20-prose.txt
for switches in "-m1" "-m3" "-m5"; do
  for t in 1 2; do
    # shellcheck disable=SC2086
    (cd threads && "$zub" a -q $switches -mt$t "$work/t$t" tree) || fail "zub a $switches -mt$t exit $?"
  done
  cmp -s t1 t2 || fail "$switches: one and two threads give different archives"
  "$zub" x -q -o "threads-out$switches" t2 > /dev/null 2>&1 || fail "zub x of the $switches archive exit $?"
  diff -r threads/tree "threads-out$switches/tree" > /dev/null || fail "$switches: extracted files differ"
  rm -f t1 t2
done

# SOURCE_DATE_EPOCH clamps every time later than it, in whatever zone zub runs; times before
# it stay.
epoch=1262304000  # 2010-01-01 00:00:00 UTC
touch -m -d '2005-01-01 00:00:00 UTC' one/deep/tree/docs/c.txt
(cd one/deep && SOURCE_DATE_EPOCH=$epoch TZ=Asia/Tokyo "$zub" a -q --all-times "$work/e1" tree) || fail "zub a with SOURCE_DATE_EPOCH exit $?"
(cd one/deep && SOURCE_DATE_EPOCH=$epoch TZ=America/New_York "$zub" a -q --all-times "$work/e2" tree) || fail "zub a with SOURCE_DATE_EPOCH exit $?"
cmp -s e1 e2 || fail "with SOURCE_DATE_EPOCH the time zone still changes the archive"
TZ=UTC "$zub" x -q -o out e1 > /dev/null 2>&1 || fail "zub x of the clamped archive exit $?"
# Access times of files only: listing a folder moves its own.
while IFS= read -r path; do
  format='%Y %X'
  [ -d "$path" ] && format='%Y'
  for stamp in $(stat -c "$format" "$path"); do
    [ "$stamp" -le "$epoch" ] || fail "$path has a time $stamp after SOURCE_DATE_EPOCH"
  done
done < <(find out -mindepth 1)
# Every stored time, creation times included, as the listing gives them (UTC clock times).
"$zub" l --json e1 | python3 -c '
import json, sys
times = [e[k] for e in json.load(sys.stdin)["entries"] for k in ("mtime", "ctime", "atime") if e[k]]
late = [t for t in times if t > "2010-01-01T00:00:00.0000000"]
sys.exit(f"stored times after SOURCE_DATE_EPOCH: {late}" if late or len(times) < 27 else 0)' || fail "the listing shows times after SOURCE_DATE_EPOCH"
[ "$(stat -c %Y out/tree/docs/c.txt)" = 1104537600 ] || fail "an earlier time was changed: $(stat -c %Y out/tree/docs/c.txt)"
[ "$(stat -c %Y out/tree/docs/a.txt)" = "$epoch" ] || fail "a later time was not clamped: $(stat -c %Y out/tree/docs/a.txt)"
SOURCE_DATE_EPOCH=yesterday "$zub" a -q bad one > /dev/null 2>&1
[ $? = 7 ] || fail "a malformed SOURCE_DATE_EPOCH was accepted"

[ "$failures" = 0 ] && echo "all reproducibility checks passed"
exit "$failures"
