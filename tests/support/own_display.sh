#!/bin/sh
# Runs a test on an X server of its own: Xvfb on a free display number, one
# 1280 x 1024 screen at 24 bits. X11 tests inject keys and wait for windows,
# so on a shared display they could only run one after another; each on its
# own, they run side by side. The server ends with the test.
#   own_display.sh PROGRAM [ARGUMENTS...]
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chordlamp-display.XXXXXX")
# Xvfb writes the number it chose, then a line break, once it accepts
# connections. -noreset: a test's helpers (the program, a screen grab, a key
# tool) come and go, and a server that resets when its last client leaves
# drops a client that connects during the reset.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/number" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$scratch"' EXIT
tries=0
until grep -q '^[0-9]' "$scratch/number" 2>/dev/null && [ "$(wc -l < "$scratch/number")" -ge 1 ]; do
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 600 ]; then
        echo "own_display.sh: Xvfb did not start" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
DISPLAY=":$(head -n 1 "$scratch/number")"
export DISPLAY
status=0
"$@" || status=$?
exit "$status"
