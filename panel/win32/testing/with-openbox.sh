#!/usr/bin/env bash
# Runs COMMAND with its ARGs on the X display of DISPLAY (xvfb-run -a bash with-openbox.sh
# COMMAND [ARG...]) with openbox as its window manager, as an administrator's desktop has
# one: the panel's windows get their frames and titles, and focus and activation go as
# they do there. Waits at most 30 s for openbox to announce itself, ends it after the
# command, and exits with the command's status.
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true' EXIT
for _ in $(seq 1 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$@"
