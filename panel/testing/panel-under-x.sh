#!/usr/bin/env bash
# Runs on a virtual X display (xvfb-run -a bash panel-under-x.sh SCENARIO PROGRAM [ARG...])
# with openbox as its window manager: starts the control panel PROGRAM with the ARGs, waits
# until its main window is mapped, plays SCENARIO on it as an administrator would, with the
# keyboard (xdotool), prints what it saw, and ends the program. Exit status 0 when all of
# the scenario held. Every wait polls, and gives up after 30 s (a loaded machine starts a
# program slowly) or when the program ends.
#
#   shows             the program is still running a second after its window showed;
#                     prints what xwininfo and xprop say of the window
#   add-domain=NAME   Ctrl+Tab twice to the Domain Filter page, Alt+A, NAME, Enter, then
#                     Alt+S and N to the restart question; prints "saved"
#   upper-case-off    Ctrl+Tab to the Advanced Configuration page, Alt+U ("Send values
#                     in upper case" unchecked), then Alt+S and N to the restart question;
#                     prints "saved"
#   escape-unsaved    adds a domain as add-domain does, without saving, then Escape; prints
#                     the caption of the question that shows, answers it N, and prints
#                     "still running" when the program is
#   restart-stacking[=FBDIR]
#                     Alt+S and Y to the restart question; while the restart runs, prints
#                     where the "Restarting IIS" window is stacked against the main window
#                     ("progress above main" or "progress below main"), as the window
#                     manager lists them in _NET_CLIENT_LIST_STACKING; with the FBDIR that
#                     Xvfb keeps its screen in (-fbdir), copies the screen once, to
#                     FBDIR/during-restart.xwd, and prints "progress window at X Y W H"
set -euo pipefail
scenario=${1%%=*}
value=""
[[ $1 == *=* ]] && value=${1#*=}
program=$2
shift 2
readonly caption="Quovara ISAPI Filter - Control Panel"

# How long a wait polls, in tenths of a second.
readonly polls=300

# The processes started here, ended on the way out (the program first).
pids=()
end_all() {
  local p
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
}
trap end_all EXIT

# The window manager, ready once it has announced itself on the root window.
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 "$polls"); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# The test programs run Qt on the offscreen platform; this one needs the display.
unset QT_QPA_PLATFORM
"$program" "$@" &
pid=$!
pids=("$pid" "${pids[@]}")

running() { kill -0 "$pid" 2>/dev/null; }

# titled TITLE: the ids of the visible windows titled TITLE (xdotool takes a pattern).
titled() {
  xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][\.*^$?+(){}|]/\\&/g')\$" 2>/dev/null
}

# await TITLE: the id of the visible window titled TITLE, once there is one.
await() {
  local id
  for _ in $(seq 1 "$polls"); do
    running || { echo "the program ended while waiting for \"$1\"" >&2; return 1; }
    id=$(titled "$1" | head -n 1) || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window titled \"$1\" within $((polls / 10)) s; the named ones:" >&2
  xwininfo -root -tree | grep -F '"' >&2
  return 1
}

# gone TITLE: returns once no visible window is titled TITLE.
gone() {
  for _ in $(seq 1 "$polls"); do
    titled "$1" >/dev/null || return 0
    sleep 0.1
  done
  echo "the window \"$1\" stayed for $((polls / 10)) s" >&2
  return 1
}

# focus TITLE: activates the window titled TITLE, so that the keys that follow reach it.
focus() {
  local id
  id=$(await "$1")
  timeout $((polls / 10)) xdotool windowactivate --sync "$id" >/dev/null 2>&1 ||
    timeout $((polls / 10)) xdotool windowfocus --sync "$id"
}

# Adds domain $1 on the Domain Filter page with the keyboard alone.
add_domain() {
  focus "$caption"
  xdotool key ctrl+Tab ctrl+Tab alt+a
  focus "Domain Name"
  xdotool type --delay 20 "$1"
  xdotool key Return
  gone "Domain Name"
}

# Alt+S on the main window, then N to the restart question.
save_without_restart() {
  focus "$caption"
  xdotool key alt+s
  focus "Restart IIS"
  xdotool key n
  gone "Restart IIS"
  echo "saved"
}

# The stacking of the "Restarting IIS" window against the main one, or "" before the
# window manager lists both.
stacking() {
  local main=$1 progress=$2 list
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local i=0 at_main=-1 at_progress=-1 id
  for id in $list; do
    [ $((id)) -eq "$main" ] && at_main=$i
    [ $((id)) -eq "$progress" ] && at_progress=$i
    i=$((i + 1))
  done
  [ "$at_main" -ge 0 ] && [ "$at_progress" -ge 0 ] || return 0
  if [ "$at_progress" -gt "$at_main" ]; then echo "progress above main"; else echo "progress below main"; fi
}

main_window=$(await "$caption")
case "$scenario" in
  shows)
    sleep 1
    running || { echo "the program ended after its window showed"; exit 1; }
    xwininfo -id "$main_window" | grep -E 'xwininfo:|Map State'
    xprop -id "$main_window" WM_NAME WM_CLASS
    ;;
  add-domain)
    add_domain "$value"
    save_without_restart
    ;;
  upper-case-off)
    focus "$caption"
    xdotool key ctrl+Tab alt+u
    save_without_restart
    ;;
  escape-unsaved)
    add_domain "unsaved.example"
    focus "$caption"
    xdotool key Escape
    await "Exit without save?" >/dev/null
    echo "asked: Exit without save?"
    focus "Exit without save?"
    xdotool key n
    gone "Exit without save?"
    running && echo "still running"
    ;;
  restart-stacking)
    focus "$caption"
    xdotool key alt+s
    focus "Restart IIS"
    xdotool key y
    progress=$(await "Restarting IIS")
    listed=0
    while titled "Restarting IIS" >/dev/null; do
      seen=$(stacking "$main_window" "$progress")
      [ -n "$seen" ] && echo "$seen" && listed=$((listed + 1))
      if [ "$listed" -eq 2 ] && [ -n "$value" ]; then
        # What the screen shows, a moment after the window manager stacked the window.
        cp "$value/Xvfb_screen0" "$value/during-restart.xwd"
        xwininfo -id "$progress" |
          awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
               /Width:/ {w=$2} /Height:/ {h=$2} END {print "progress window at", x, y, w, h}'
      fi
      sleep 0.2
    done
    ;;
  *)
    echo "unknown scenario \"$scenario\""
    exit 1
    ;;
esac
running || { echo "the program ended during the scenario"; exit 1; }
