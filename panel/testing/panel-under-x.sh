#!/usr/bin/env bash
# Runs on a virtual X display (xvfb-run -a bash panel-under-x.sh PROGRAM CAPTION [ARG...]):
# starts the control panel PROGRAM with the ARGs, waits until its window with the title CAPTION is mapped,
# checks that the program is still running a second later, prints what xwininfo and
# xprop say of the window, and ends the program. Exit status 0 when all of that held.
set -euo pipefail
program=$1
caption=$2
shift 2

# The test programs run Qt on the offscreen platform; this one needs the display.
unset QT_QPA_PLATFORM
"$program" "$@" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

running() { kill -0 "$pid" 2>/dev/null; }

for _ in $(seq 1 300); do
  running || { echo "the program ended before its window showed"; exit 1; }
  if xwininfo -root -tree | grep -qF "\"$caption\""; then
    sleep 1
    running || { echo "the program ended after its window showed"; exit 1; }
    xwininfo -name "$caption" | grep -E 'xwininfo:|Map State'
    xprop -name "$caption" WM_NAME WM_CLASS
    exit 0
  fi
  sleep 0.1
done
echo "no window titled \"$caption\" within 30 s"
xwininfo -root -tree
exit 1
