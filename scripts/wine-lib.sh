# shellcheck shell=bash
# Shell functions for running the Windows programs under Wine: one private Xvfb and one private
# 32-bit prefix per test run. Source this file; it sets nothing until wt_init is called.
#
#   wt_init STATE_DIR      private HOME, Wine settings, prefix path (STATE_DIR/prefix)
#   wt_xvfb_start          starts one Xvfb on a free display, exports DISPLAY, sets WT_XVFB_PID
#   wt_prefix_create       wineboot -i + tuning (unmanaged windows, fonts, real shell folders)
#   wt_server_start        a persistent wineserver with the system processes already running
#   wt_write_env FILE      writes a sourceable file with everything a later shell needs
#   wt_cleanup             stops this prefix's wineserver and our Xvfb, removes the prefix
#
# Only processes that we started are stopped: wineserver -k acts on $WINEPREFIX alone, and Xvfb
# is stopped by its pid.

wt_log() { printf 'wine-test: %s\n' "$*" >&2; }

wt_init() {
  WT_STATE=$(mkdir -p "$1" && cd "$1" && pwd)
  export WINEPREFIX="$WT_STATE/prefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="${WT_DLLOVERRIDES:-winemenubuilder.exe=d;mscoree=d;mshtml=d;ieframe=d}"
  export HOME="$WT_STATE/home"
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR XDG_STATE_HOME
  mkdir -p "$HOME"
  WT_XVFB_PID=""
}

# Starts Xvfb and waits until it has picked a display.
wt_xvfb_start() {
  local display_file="$WT_STATE/xvfb.display" waited=0
  : >"$display_file"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset \
    5>"$display_file" </dev/null >"$WT_STATE/xvfb.log" 2>&1 &
  WT_XVFB_PID=$!
  while [ ! -s "$display_file" ]; do
    if ! kill -0 "$WT_XVFB_PID" 2>/dev/null; then
      wt_log "Xvfb did not start:"; cat "$WT_STATE/xvfb.log" >&2
      WT_XVFB_PID=""
      return 1
    fi
    if [ "$waited" -ge 200 ]; then
      wt_log "Xvfb gave no display within 20 s"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  DISPLAY=":$(head -n1 "$display_file" | tr -d '[:space:]')"
  export DISPLAY
}

# Windows path of a Unix path, through the Z: drive of every fresh prefix.
wt_windows_path() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

wt_prefix_create() {
  rm -rf "$WINEPREFIX"
  wineboot -i >"$WT_STATE/wineboot.log" 2>&1 || {
    wt_log "wineboot -i failed:"; cat "$WT_STATE/wineboot.log" >&2; return 1; }
  wt_prefix_tune || return 1
  wineserver -w
}

wt_prefix_tune() {
  local reg="$WT_STATE/tune.reg"
  {
    printf 'REGEDIT4\r\n\r\n'
    # Xvfb has no window manager: managed windows make every hide wait 2 s for it.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
    if [ -n "${WT_WINVER:-}" ]; then
      printf '[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="%s"\r\n\r\n' "$WT_WINVER"
    fi
  } >"$reg"
  wine regedit /S "$(wt_windows_path "$reg")" >>"$WT_STATE/wineboot.log" 2>&1 || {
    wt_log "importing $reg failed"; return 1; }

  # Debian's Wine does not find the fonts of fonts-wine where the package puts them.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" f
  mkdir -p "$fonts"
  while IFS= read -r f; do
    case "$f" in
      *.ttf | *.ttc | *.fon) [ -f "$f" ] && cp -f "$f" "$fonts/" ;;
    esac
  done < <(dpkg -L fonts-wine 2>/dev/null)

  # The user's shell folders start as symlinks to $HOME; make them real folders of the prefix.
  local user dir
  for user in "$WINEPREFIX"/drive_c/users/*; do
    [ -d "$user" ] || continue
    for dir in Desktop Documents Downloads Music Pictures Videos Templates; do
      if [ -L "$user/$dir" ]; then
        rm -f "$user/$dir"
        mkdir -p "$user/$dir"
      fi
    done
  done
}

# Starts this prefix's wineserver for good (until wt_cleanup) and brings up the processes that
# Wine starts on demand (services, the desktop's explorer, rpcss). A process that Wine starts
# keeps the standard handles of the program that caused it; started here, they hold only our log
# file and not the pipes of a test runner, which would otherwise wait for them to close. A warm
# server also starts each program in about 0.1 s instead of 0.6 s.
# The registry reaches $WINEPREFIX/*.reg only when the server stops: read it with `wine reg`.
wt_server_start() {
  local log="$WT_STATE/wineserver.log"
  wineserver -p </dev/null >>"$log" 2>&1 || { wt_log "wineserver -p failed"; return 1; }
  wine rundll32.exe user32.dll,MessageBeep </dev/null >>"$log" 2>&1 || {
    wt_log "the first program in the prefix failed:"; cat "$log" >&2; return 1; }
}

# Writes a file that, when sourced, restores this environment.
wt_write_env() {
  {
    printf 'export WINEPREFIX=%q\n' "$WINEPREFIX"
    printf 'export WINEARCH=%q\n' "$WINEARCH"
    printf 'export WINEDEBUG=%q\n' "$WINEDEBUG"
    printf 'export WINEDLLOVERRIDES=%q\n' "$WINEDLLOVERRIDES"
    printf 'export HOME=%q\n' "$HOME"
    printf 'export DISPLAY=%q\n' "$DISPLAY"
    printf 'unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR XDG_STATE_HOME\n'
    printf 'WT_STATE=%q\n' "$WT_STATE"
    printf 'WT_XVFB_PID=%q\n' "$WT_XVFB_PID"
  } >"$1.tmp"
  mv "$1.tmp" "$1"
}

# True when PID is a running Xvfb (a pid of ours that has not been reused since).
wt_is_our_xvfb() {
  [ -n "$1" ] && [ -r "/proc/$1/comm" ] && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = Xvfb ]
}

wt_cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    local socket_dir=""
    if [ -f "$WINEPREFIX/wineserver" ]; then
      socket_dir=$(head -n1 "$WINEPREFIX/wineserver" | tr -d '[:space:]')
    fi
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    case "$socket_dir" in
      */wine-*) [ -d "$socket_dir" ] && rm -rf "$socket_dir" ;;
      wine-*) rm -rf "${TMPDIR:-/tmp}/$socket_dir" ;;
    esac
  fi
  if wt_is_our_xvfb "${WT_XVFB_PID:-}"; then
    kill "$WT_XVFB_PID" 2>/dev/null || true
    local _
    for _ in $(seq 50); do
      wt_is_our_xvfb "$WT_XVFB_PID" || break
      sleep 0.1
    done
  fi
  WT_XVFB_PID=""
  if [ -n "${WINEPREFIX:-}" ]; then rm -rf "$WINEPREFIX"; fi
  if [ -n "${WT_STATE:-}" ]; then rm -rf "${WT_STATE:?}/home" "${WT_STATE:?}/env"; fi
}
