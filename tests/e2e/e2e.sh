#!/usr/bin/env bash
# End-to-end runs of the real program, started through scripts/lib/praxium-env.sh as
# scripts/run.sh starts it: a fresh registry folder, a copy of the sample installation in a
# temporary folder, the simulated interface unit. The cases with a window run inside xvfb-run
# (see CMakeLists.txt) on the xcb platform and are driven by synthetic key events.
#
#   e2e.sh CASE BUILD_DIR SOURCE_DIR
#
# CASE: start, start-without-unit, login, road, mouse, tools, no-display, seed, second-start. Each
# step is a function below; a case is a list of steps.
set -euo pipefail

case_name=$1
build=$(cd "$2" && pwd)
src=$(cd "$3" && pwd)
source "$src/scripts/lib/praxium-env.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/praxium-e2e-XXXXXX")
shots=$build/screenshots
PROGRAM_PID=""
WM_PID=""
WINDOW=""

log() { echo "e2e[$case_name]: $*"; }

# xdotool, bounded: its --sync waits for an event that may never come (a pointer moved to where
# it already is, a window that went away meanwhile).
xdo() { timeout 10 xdotool "$@"; }

fail() {
  echo "e2e[$case_name]: FAILED: $*" >&2
  if [ -s "$work/program.log" ]; then
    echo "---- the program's output" >&2
    cat "$work/program.log" >&2
  fi
  exit 1
}

cleanup() {
  if [ -n "$PROGRAM_PID" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
    kill -KILL "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
  fi
  praxium_env_stop
  if [ -n "$WM_PID" ]; then kill -TERM "$WM_PID" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- steps ----------------------------------------------------------------------------------

# A copy of the sample, a fresh registry folder and the unit, as the run script has them.
prepare() {
  cp -r "$build/praxium-sample" "$work/sample"
  # the single-instance socket of this run only: parallel runs and other sessions do not meet it
  mkdir -m 700 "$work/runtime"
  export XDG_RUNTIME_DIR=$work/runtime
  praxium_env_start "$build" "$work/registry" "$work/sample/Praxium.config" || fail "could not prepare the run"
}

# wait_display [SECONDS]: the X server answers. A server of an earlier run that is still ending
# can hold the display's abstract socket for a moment after the new one started.
wait_display() {
  local seconds=${1:-10} i
  for ((i = 0; i < seconds * 4; i++)); do
    xdo getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  fail "the display $DISPLAY does not answer within $seconds s"
}

# start_program ARG...: the program in the background, its output in program.log.
start_program() {
  log "starting praxium $*"
  "$PRAXIUM_PROGRAM" "$@" >"$work/program.log" 2>&1 &
  PROGRAM_PID=$!
}

# wait_window REGEX [SECONDS]: waits for a visible window of the program whose title matches;
# WINDOW is its id.
wait_window() {
  local pattern=$1 seconds=${2:-40} i
  WINDOW=""
  for ((i = 0; i < seconds * 4; i++)); do
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended before a window \"$pattern\" appeared"
    WINDOW=$(xdo search --all --onlyvisible --pid "$PROGRAM_PID" --name "$pattern" 2>/dev/null | head -n 1 || true)
    if [ -n "$WINDOW" ]; then
      log "window \"$(xdo getwindowname "$WINDOW")\" ($WINDOW)"
      # no window manager runs here: give it the keyboard directly
      xdo windowfocus --sync "$WINDOW" || fail "cannot focus the window"
      return 0
    fi
    sleep 0.25
  done
  fail "no window \"$pattern\" within $seconds s"
}

# wait_gone REGEX [SECONDS]: no visible window of the program has a title that matches.
wait_gone() {
  local pattern=$1 seconds=${2:-20} i
  for ((i = 0; i < seconds * 4; i++)); do
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended while \"$pattern\" was open"
    [ -z "$(xdo search --all --onlyvisible --pid "$PROGRAM_PID" --name "$pattern" 2>/dev/null || true)" ] && return 0
    sleep 0.25
  done
  fail "the window \"$pattern\" is still open after $seconds s"
}

# settle SECONDS: time for what has no window of its own to wait for (a page loading).
settle() { sleep "$1"; }

# type_text TEXT: types into the focused control.
type_text() { xdo type --delay 30 -- "$1"; }

# press_key KEY...: presses keys one after the other (xdotool names: Return, Tab, alt+f, ...).
press_key() {
  local k
  for k in "$@"; do
    xdo key --clearmodifiers "$k"
    sleep 0.3
  done
}

# screenshot NAME: the whole screen to <build>/screenshots/NAME.png; something must be drawn.
screenshot() {
  mkdir -p "$shots"
  local colours=0 i
  # the last paint reaches the server; a slow (sanitizer) build may take seconds to draw
  for ((i = 0; i < 40; i++)); do
    sleep 0.5
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended before the screenshot $1"
    import -window root "$shots/$1.png" || fail "no screenshot $1"
    colours=$(identify -format '%k' "$shots/$1.png" 2>/dev/null || echo 0)
    [ "$colours" -ge 3 ] && break
  done
  [ "$colours" -ge 3 ] || fail "screenshot $1 shows nothing ($colours colours)"
  log "screenshot $shots/$1.png"
}

# await_end SECONDS: waits for the program to end and puts its status in ENDED_STATUS; one that
# is still running then is stopped and fails the case.
await_end() {
  local seconds=$1 i
  ENDED_STATUS=0
  for ((i = 0; i < seconds * 4; i++)); do
    kill -0 "$PROGRAM_PID" 2>/dev/null || break
    sleep 0.25
  done
  if kill -0 "$PROGRAM_PID" 2>/dev/null; then
    kill -TERM "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
    PROGRAM_PID=""
    fail "the program did not end within $seconds s"
  fi
  wait "$PROGRAM_PID" || ENDED_STATUS=$?
  PROGRAM_PID=""
}

# expect_exit STATUS [SECONDS]: the program ends with STATUS.
expect_exit() {
  await_end "${2:-15}"
  [ "$ENDED_STATUS" -eq "$1" ] || fail "the program ended with status $ENDED_STATUS, not $1"
  log "ended with status $ENDED_STATUS"
}

# expect_end [SECONDS]: the program ends by itself, with any status but not by a signal.
expect_end() {
  await_end "${1:-15}"
  [ "$ENDED_STATUS" -lt 128 ] || fail "the program was ended by signal $((ENDED_STATUS - 128))"
  log "ended with status $ENDED_STATUS"
}

# close_program: File > Exit from the keyboard (the menu's last item: "x" is also Export's
# mnemonic), then the program must end with status 0.
close_program() {
  press_key alt+f Up Return
  expect_exit 0
}

# cancel_login: Escape in the Registration dialog; without a learner the start cannot complete
# and the program ends with status 1.
cancel_login() {
  press_key Escape
  expect_exit 1
}

# start_wm: openbox manages the windows from here on (stacking, focus on click, frames).
start_wm() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  WM_PID=$!
  local i
  for ((i = 0; i < 40; i++)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.25
  done
  fail "the window manager did not start"
}

# window_place WINDOW: X, Y, WIDTH, HEIGHT of its client area on the screen (xdotool's own
# geometry counts a window manager's frame twice).
window_place() {
  local info
  info=$(xwininfo -id "$1") || fail "no window $1"
  X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  WIDTH=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  HEIGHT=$(awk '/^ *Height:/ {print $2}' <<<"$info")
}

# click_at X Y: a left click at a point of the screen.
click_at() {
  xdo mousemove --sync "$1" "$2" || log "the pointer did not move to $1,$2"
  sleep 0.2
  xdo click 1
  sleep 0.5
}

# region NAME X Y WIDTH HEIGHT: that part of the screen to $work/NAME.png.
region() {
  sleep 0.5
  import -window root -crop "${4}x${5}+${2}+${3}" +repage "$work/$1.png" || fail "no picture of $1"
}

# differing A B: how many pixels of two regions differ.
differing() {
  compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | awk '{print int($1)}'
}

# stacked_above A B: window A lies above window B in the window manager's stacking order.
stacked_above() {
  local order a b
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g')
  a=$(printf '0x%x' "$1")
  b=$(printf '0x%x' "$2")
  local i=0 at_a=-1 at_b=-1 w
  for w in $order; do
    [ "$((w))" -eq "$((a))" ] && at_a=$i
    [ "$((w))" -eq "$((b))" ] && at_b=$i
    i=$((i + 1))
  done
  [ "$at_a" -ge 0 ] && [ "$at_b" -ge 0 ] && [ "$at_a" -gt "$at_b" ]
}

# ---- cases ----------------------------------------------------------------------------------

case_start() {
  prepare
  [ -n "$PRAXIUM_PEER_PID" ] || fail "the simulated interface unit did not start"
  wait_display
  # the language question of a fresh registry is answered by the switch
  start_program -lang 1033
  wait_window 'Praxium'
  wait_window '^Registration$'
  screenshot e2e-start
  # Login and course steps go here, in place of cancel_login: type_text the name, press_key Tab,
  # type_text the password, press_key Return, wait_window for the account question and press_key
  # Return for Yes, wait_window for the category dialog, ..., screenshot, close_program.
  cancel_login
  kill -0 "$PRAXIUM_PEER_PID" 2>/dev/null || fail "the simulated interface unit ended with the program"
}

# A new learner up to the catalogue: the Registration dialog, Yes to the new account, the
# category dialog; WINDOW is the main window then.
login_new_learner() {
  prepare
  wait_display
  if [ -n "${WITH_WM:-}" ]; then start_wm; fi
  start_program -lang 1033
  wait_window '^Registration$'
  type_text learner
  press_key Tab
  type_text secret
  press_key Return
  wait_window '^praxium$'  # the question whether to make the account
  press_key Return
  wait_window '^Select Courses$'
  press_key Return
  wait_gone '^Select Courses$'
  wait_window 'Praxium'
}

# A new learner reaches the catalogue; File > Exit ends the program with status 0.
case_login() {
  login_new_learner
  settle 3  # the start page loads in the course view
  screenshot e2e-catalogue
  [ -f "$work/sample/Users/learner/learner.dat" ] || fail "no file of the learner's"
  close_program
}

# The learner opens the voltmeter page from the tree and its link by keyboard: the page's toolset
# connects the simulated unit and the instrument window opens over the page.
case_road() {
  login_new_learner
  local main=$WINDOW
  settle 3
  # the tree has the keyboard: its first page; then Next Topic (Alt+Down) twice, through the
  # first chapter to its first page
  press_key Home
  settle 3
  press_key alt+Down
  settle 2
  press_key alt+Down
  settle 4
  screenshot e2e-voltmeter-page
  # into the page (a click on its empty lower part), then its first link; again while the page
  # may still have been loading (a slow build)
  eval "$(xdo getwindowgeometry --shell "$main")"
  local attempt found=""
  for attempt in 1 2 3 4; do
    # a point of its own each time: a pointer already where it is sent does not move, and
    # --sync would wait for that
    xdo mousemove --sync $((X + WIDTH * 3 / 4 + attempt * 7)) $((Y + HEIGHT * 4 / 5)) click 1 ||
      log "the pointer did not move (attempt $attempt)"
    press_key Tab Return
    for ((i = 0; i < 60; i++)); do
      found=$(xdo search --all --onlyvisible --pid "$PROGRAM_PID" --name 'A VOLTMETER' 2>/dev/null | head -n 1 || true)
      [ -n "$found" ] && break 2
      sleep 0.25
    done
  done
  [ -n "$found" ] || fail "no instrument window"
  settle 3  # a few readings of the unit
  screenshot e2e-instrument
  xdo windowfocus --sync "$main"
  close_program
}

# The learner of e2e_login under a window manager, by the mouse where a person uses it: the File
# menu opens on a click; keys typed into the category dialog stay in it (Next Topic's keys do not
# move the tree behind it); the instrument window stays above the main window when that is
# clicked, and keeps the size of its face.
case_mouse() {
  WITH_WM=1 login_new_learner
  local main=$WINDOW
  settle 3
  window_place "$main"
  local mx=$X my=$Y mw=$WIDTH mh=$HEIGHT
  log "main window at $mx,$my ${mw}x$mh"

  # the menu bar's first title, a click into it: its menu opens below
  region menu-closed "$mx" $((my + 22)) 240 160
  click_at $((mx + 20)) $((my + 8))
  region menu-open "$mx" $((my + 22)) 240 160
  screenshot e2e-menu-click
  [ "$(differing menu-closed menu-open)" -gt 500 ] || fail "a click on the menu bar opened no menu"
  press_key Escape Escape

  # the category dialog over the tree: Alt+Down (Next Topic) goes nowhere. The start page has
  # the start menu; the course's first page, clicked in the tree, brings the Course menu.
  click_at $((mx + 60)) $((my + 54))
  settle 3
  press_key alt+c Return
  wait_window '^Select Courses$'
  region tree-before "$mx" $((my + 50)) 200 200
  press_key alt+Down alt+Down Down
  region tree-after "$mx" $((my + 50)) 200 200
  screenshot e2e-dialog-keys
  [ "$(differing tree-before tree-after)" -eq 0 ] || fail "keys typed into the dialog reached the tree"
  press_key Escape
  wait_gone '^Select Courses$'

  # the voltmeter page, opened in the tree by clicks (the first chapter's arrow, then its first
  # page), its instrument, then a click on the main window's page
  click_at $((mx + 11)) $((my + 72))
  settle 2
  click_at $((mx + 100)) $((my + 90))
  settle 4
  screenshot e2e-mouse-voltmeter-page
  local attempt found=""
  for attempt in 1 2 3 4; do
    click_at $((mx + mw * 3 / 4 + attempt * 7)) $((my + mh * 4 / 5))
    press_key Tab Return
    for ((i = 0; i < 60; i++)); do
      found=$(xdo search --all --onlyvisible --pid "$PROGRAM_PID" --name 'A VOLTMETER' 2>/dev/null | head -n 1 || true)
      [ -n "$found" ] && break 2
      sleep 0.25
    done
  done
  [ -n "$found" ] || fail "no instrument window"
  settle 2
  window_place "$found"
  local ix=$X iw=$WIDTH ih=$HEIGHT
  # a click on the main window beside the instrument
  if [ $((ix - mx)) -gt 120 ]; then
    click_at $((mx + 60)) $((my + mh - 60))
  else
    click_at $((mx + mw - 40)) $((my + mh - 60))
  fi
  settle 1
  screenshot e2e-instrument-above
  stacked_above "$found" "$main" || fail "the instrument window fell behind the main window"
  # its face has a fixed size: the window manager is told it cannot grow
  local hints
  hints=$(xprop -id "$found" WM_NORMAL_HINTS)
  grep -q "program specified maximum size: $iw by $ih" <<<"$hints" || fail "the instrument window may grow: $hints"
  xdo windowfocus --sync "$main"
  close_program
}

# A user tool made in the Tools dialog by the mouse and the keyboard, then run from the Tools
# menu by a click: the New button's in-place edit takes the typed name and ends with Enter.
case_tools() {
  WITH_WM=1 login_new_learner
  local main=$WINDOW
  settle 2
  window_place "$main"
  local mx=$X my=$Y
  click_at $((mx + 163)) $((my + 8))  # Tools
  click_at $((mx + 210)) $((my + 30)) # Customize...
  wait_window '^Tools$'
  local dialog=$WINDOW
  window_place "$dialog"
  local dx=$X dy=$Y
  click_at $((dx + 371)) $((dy + 20)) # New, above the list
  type_text mytool
  press_key Return
  # the edit has ended: the command line takes the next keys
  click_at $((dx + 237)) $((dy + 175))
  type_text /usr/bin/touch
  click_at $((dx + 237)) $((dy + 202))
  type_text "$work/tool-ran"
  screenshot e2e-tools-dialog
  click_at $((dx + 264)) $((dy + 288)) # OK
  wait_gone '^Tools$'
  xdo windowfocus --sync "$main"
  click_at $((mx + 163)) $((my + 8))
  screenshot e2e-tools-menu
  click_at $((mx + 210)) $((my + 30)) # the tool, first in the menu
  local i
  for ((i = 0; i < 40; i++)); do
    [ -e "$work/tool-ran" ] && break
    sleep 0.25
  done
  [ -e "$work/tool-ran" ] || fail "the tool did not run from the Tools menu"
  close_program
}

case_start_without_unit() {
  PRAXIUM_PEER=0 prepare
  [ -z "$PRAXIUM_PEER_PID" ] || fail "the simulated interface unit runs"
  wait_display
  start_program -lang 1033
  wait_window 'Praxium'
  wait_window '^Registration$'
  screenshot e2e-start-without-unit
  cancel_login
}

case_no_display() {
  prepare
  unset DISPLAY WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  start_program -lang 1033
  expect_exit 1 30
  grep -q 'cannot open the display' "$work/program.log" || fail "no message about the display"
  log "said: $(head -n 1 "$work/program.log")"
}

# Each start sets the two seeded settings again and leaves the learner's own as they were.
case_seed() {
  prepare
  local reg=$PRAXIUM_REGISTRY_DIR first=$PRAXIUM_PEER_PORT
  "$build/tools/praxium-regset" HKCU 'Software\VARONEX\Pr@xium\Settings' Mine=sz:kept ||
    fail "cannot write a setting of the learner's"
  praxium_env_stop
  "$build/tools/praxium-regset" HKLM 'Software\VARONEX\Pr@xium\Settings' ConfigFile=sz:/elsewhere ||
    fail "cannot write the machine hive"
  PRAXIUM_PEER=0 praxium_env_start "$build" "$reg" "$work/sample/Praxium.config" || fail "second start"
  grep -qF '"Mine"="kept"' "$reg/user.reg" || fail "the learner's setting is gone"
  grep -qF "\"ConfigFile\"=\"$work/sample/Praxium.config\"" "$reg/machine.reg" || fail "ConfigFile not seeded"
  grep -qF '"Enabled"=dword:00000000' "$reg/user.reg" || fail "the unit's entry is still enabled"
  grep -qF "\"Port\"=dword:$(printf '%08x' "$first")" "$reg/user.reg" || fail "the unit's port is gone"
}

# A second start while the first runs leaves the first one's unit and its settings alone and
# starts no unit of its own; once the first has ended, the next start owns the folder again.
case_second_start() {
  prepare
  local reg=$PRAXIUM_REGISTRY_DIR first_pid=$PRAXIUM_PEER_PID first_port=$PRAXIUM_PEER_PORT
  [ -n "$first_pid" ] || fail "the first start has no unit"
  local port_line
  port_line="\"Port\"=dword:$(printf '%08x' "$first_port")"
  # the second start is a process of its own, as a second run script is
  bash -c '
    set -euo pipefail
    source "$1/scripts/lib/praxium-env.sh"
    praxium_env_start "$2" "$3" "$4"
    [ "$PRAXIUM_ENV_SHARED" = 1 ] || { echo "the second start took the folder" >&2; exit 1; }
    [ -z "$PRAXIUM_PEER_PID" ] || { echo "the second start runs a unit" >&2; exit 1; }
    [ "$PRAXIUM_REGISTRY_DIR" = "$3" ] && [ -x "$PRAXIUM_PROGRAM" ] || { echo "no program to start" >&2; exit 1; }
    praxium_env_stop
  ' second "$src" "$build" "$reg" "$work/sample/Praxium.config" 2>"$work/second.log" ||
    fail "second start: $(cat "$work/second.log")"
  grep -q 'another start runs' "$work/second.log" || fail "the second start did not say why it stays out"
  kill -0 "$first_pid" 2>/dev/null || fail "the second start stopped the first one's unit"
  grep -qF "$port_line" "$reg/user.reg" || fail "the second start changed the first one's unit entry"
  praxium_env_stop
  PRAXIUM_PEER=0 praxium_env_start "$build" "$reg" "$work/sample/Praxium.config" || fail "third start"
  [ "$PRAXIUM_ENV_SHARED" = 0 ] || fail "the folder is still taken after the first start ended"
  grep -qF '"Enabled"=dword:00000000' "$reg/user.reg" || fail "the third start did not seed the folder"
}

"case_${case_name//-/_}"
log "passed"
