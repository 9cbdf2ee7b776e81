#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite headless
# (X11 tests on a virtual display). Exits non-zero on any failure.
set -eu
chordlamp_root=$(cd "$(dirname "$0")" && pwd)
. "$chordlamp_root/scripts/setup.sh"
build="$chordlamp_root/build"
chordlamp_setup "$build" $chordlamp_test_packages
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer
# (the four-hour soak, already run above, is left out here for time).
"$chordlamp_root/scripts/sanitize.sh" -LE soak
# A short run of every fuzzing harness (the readers of lyric, settings and
# library files) with AddressSanitizer and UndefinedBehaviorSanitizer.
"$chordlamp_root/scripts/fuzz.sh" 60
