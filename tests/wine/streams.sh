#!/usr/bin/env bash
# One scenario of alternate data streams and security descriptors end to end: an archive made
# by zub with --stream or --acl, extracted by zub x, the results checked from the Linux side.
#
#   streams.sh SCENARIO [--wine] ZUB
#
# Wine 8 keeps no streams: CreateFileW on "a.txt:s" makes a plain file of that name beside
# a.txt and leaves a.txt alone, and FindFirstStreamW finds nothing. The POSIX build does the
# same, so both are checked alike. Wine stores no descriptor either, but it turns the access
# list it is given into the file's Unix mode and reads a descriptor back from the mode.
#
# stream     a stream beside a read-only file whose time and attribute stay as they were
# safe_name  a stream named ":..\..\x" is written as the stream x of the file
# too_long   a file's path and stream name of 1,026 units: exit code 3, the file untouched
# encrypted  packed and encrypted with -p; without the password the stream is left out
# acl        --acl stores the owner, group and access list, which extraction applies
set -uo pipefail

scenario=$1
shift
wine=0
if [ "${1:-}" = --wine ]; then wine=1; shift; fi
zub_binary=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=scenario_work.sh
source "$here/scenario_work.sh" "streams-$scenario"

# zub_rc ARGS...: runs zub, keeps its output in zub.log and its exit code in $rc.
zub_rc() {
  if [ "$wine" = 1 ]; then
    "$here/../../scripts/wine-run.sh" "$zub_binary" "$@" >zub.log 2>&1
  else
    "$zub_binary" "$@" >zub.log 2>&1
  fi
  rc=$?
  tr -d '\r' <zub.log
}
zub() { zub_rc "$@"; [ "$rc" = 0 ] || fail "zub $1 exit $rc"; }

same_content() { cmp -s "$1" "$2"; }
mtime() { stat -c %.7Y "$1"; }
writable() { [ "$(stat -c %A "$1" | cut -c3)" = w ]; }

printf 'main data\n' >a.txt
printf 'stream data\n' >src.txt
touch -d '2003-04-05 06:07:08.1234567' a.txt

case "$scenario" in
  stream)
    chmod a-w a.txt
    zub a -q --stream 'a.txt:s=src.txt' --stream 'a.txt:second=a.txt' x.zub a.txt
    zub x -q -o out x.zub
    check "the stream holds its data" same_content 'out/a.txt:s' src.txt
    check "a second stream of the same file" same_content 'out/a.txt:second' a.txt
    check "the file's data is its own" same_content out/a.txt a.txt
    check "the file's time is unchanged" [ "$(mtime out/a.txt)" = "$(mtime a.txt)" ]
    check "the file is still read-only" eval '! writable out/a.txt'
    if [ "$wine" = 1 ]; then
      # Read back through Windows as well: under Wine the name opens what was written.
      "$here/../../scripts/wine-run.sh" cmd /c type 'out\a.txt:s' 2>/dev/null | tr -d '\r' >typed.txt
      check "cmd reads the stream back" same_content typed.txt src.txt
    fi
    ;;
  safe_name)
    zub a -q --stream 'a.txt:..\..\x=src.txt' x.zub a.txt
    zub x -q -o out x.zub
    check "written as the stream x" same_content 'out/a.txt:x' src.txt
    check "nothing beside it" \
      [ "$(find . -type f ! -name zub.log | sort | tr '\n' ' ')" = "./a.txt ./out/a.txt ./out/a.txt:x ./src.txt ./x.zub " ]
    ;;
  too_long)
    # zub x -o out gives the file the path "out\a.txt" (9 units); the stream's ":" and name
    # bring it to 1,026 units, or with one less to 1,025, which passes to the system (and is
    # refused there: no name part may be that long).
    long=$(printf 'n%.0s' $(seq 1 1015))
    zub a -q --stream "a.txt:n$long=src.txt" x.zub a.txt
    zub a -q --stream "a.txt:$long=src.txt" y.zub a.txt
    zub_rc x -q -o out x.zub
    check "exit code 3 for 1,026 units (got $rc)" [ "$rc" = 3 ]
    check "only the file itself" [ "$(ls out)" = a.txt ]
    check "the file's data is its own" same_content out/a.txt a.txt
    check "the file's time is unchanged" [ "$(mtime out/a.txt)" = "$(mtime a.txt)" ]
    zub_rc x -q -o two y.zub
    check "exit code 9 for 1,025 units (got $rc)" [ "$rc" = 9 ]
    check "only the file itself" [ "$(ls two)" = a.txt ]
    ;;
  encrypted)
    seq 1 20000 >src.txt
    zub a -q -psecret --stream 'a.txt:s=src.txt' x.zub a.txt
    check "the stream is packed" [ "$(stat -c %s x.zub)" -lt 40000 ]
    zub x -q -psecret -o out x.zub
    check "the stream holds its data" same_content 'out/a.txt:s' src.txt
    zub_rc x -q -o nopass -pwrong x.zub
    check "a wrong password fails the file (exit $rc)" [ "$rc" = 3 ]
    check "and leaves no stream" [ ! -e 'nopass/a.txt:s' ]
    ;;
  acl)
    if [ "$wine" = 0 ]; then
      zub_rc a -q --acl x.zub a.txt
      check "--acl is refused where no descriptors are kept (exit $rc)" [ "$rc" = 7 ]
    else
      # For a file of mode 0600 Wine reads back owner and group and a list that grants SYSTEM
      # and the owner full access; set on the extracted file, the list becomes mode 0770
      # (the owner's rights go to the Unix group as well, and others get none).
      chmod 0600 a.txt
      zub a -q --acl x.zub a.txt
      zub a -q plain.zub a.txt
      zub x -q -o out x.zub
      zub x -q -o plain plain.zub
      check "without the descriptor others may read (mode $(stat -c %a plain/a.txt))" [ "$(stat -c %a plain/a.txt)" = 644 ]
      check "with it they may not (mode $(stat -c %a out/a.txt))" [ "$(stat -c %a out/a.txt)" = 770 ]
      check "the file's data is its own" same_content out/a.txt a.txt
    fi
    ;;
  *)
    echo "unknown scenario $scenario"
    exit 2
    ;;
esac

[ "$failures" = 0 ] && echo "PASS: $scenario" || echo "$failures check(s) failed"
[ "$failures" = 0 ]
