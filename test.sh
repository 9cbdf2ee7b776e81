#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite headless
# (X11 tests each on a virtual display of their own). Exits non-zero on any
# failure.
set -eu
chordlamp_root=$(cd "$(dirname "$0")" && pwd)
. "$chordlamp_root/scripts/setup.sh"
build="$chordlamp_root/build"
started=$(date +%s)
# Each phase's start, in seconds since the command began, for the log.
phase() {
    echo "== test.sh, $(($(date +%s) - started)) s: $1"
}
phase "install what is missing, build in Release"
# clang 14 and its sanitizer runtime build the fuzzing harnesses.
chordlamp_install_missing $chordlamp_packages $chordlamp_test_packages clang-14 libclang-rt-14-dev
chordlamp_configure_release "$build"

# From now on the sanitizer build compiles at the lowest priority (the idle
# scheduling class: it runs only when nothing else wants the processor): in
# the gaps of the Release build, then while the Release suite runs (much of
# it waits on timers and serial lines). The fuzzing harnesses compile the
# same way after it, while the sanitizer suite runs. Neither holds up a build
# or a test.
background_log="$build/background-builds.log"
chrt --idle 0 nice -n 19 "$chordlamp_root/scripts/sanitize.sh" --build-only > "$background_log" 2>&1 &
background=$!
if ! cmake --build "$build" -j "$(nproc)"; then
    wait "$background" || true
    exit 1
fi

status=0
phase "the suite in Release"
# One test per processor (build/processors.json), and beside them the soak's
# three parts, which wait on their lines nearly all the time.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure -j "$(($(nproc) + 3))" \
    --resource-spec-file "$build/processors.json" || status=1
# Waits for a background build; shows its log and stops when it failed.
finish_background() {
    if ! wait "$background"; then
        cat "$background_log" >&2
        echo "test.sh: the $1 build failed" >&2
        exit 1
    fi
}
phase "waiting for the sanitizer build"
finish_background sanitizer
fuzz_log="$build/fuzz-build.log"
chrt --idle 0 nice -n 19 "$chordlamp_root/scripts/fuzz.sh" --build-only > "$fuzz_log" 2>&1 &
background=$!
background_log="$fuzz_log"
# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer
# (the four-hour soak, already run above, is left out here for time).
phase "the suite with the sanitizers"
"$chordlamp_root/scripts/sanitize.sh" --no-build -LE soak || status=1
phase "waiting for the fuzzing build"
finish_background fuzzing
# A short run of every fuzzing harness (the readers of lyric, settings and
# library files, the RTF writer) with AddressSanitizer and
# UndefinedBehaviorSanitizer, side by side.
phase "fuzzing"
"$chordlamp_root/scripts/fuzz.sh" 60 || status=1
phase "done"
exit "$status"
