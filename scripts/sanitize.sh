#!/bin/sh
# Builds the program and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan, then runs every test headless
# (X11 tests on a virtual display). Exits non-zero on any failure, memory
# error, leak or undefined behaviour. Arguments go to ctest, e.g.
#   scripts/sanitize.sh -LE soak     (everything but the four-hour soak)
# A first argument --build-only stops after the build; --no-build runs the
# tests of the build already made (the test command builds while the
# Release suite runs, then tests).
set -eu
chordlamp_root=$(cd "$(dirname "$0")/.." && pwd)
. "$chordlamp_root/scripts/setup.sh"
build="$chordlamp_root/build-asan"

step=all
case "${1:-}" in
--build-only) step=build; shift ;;
--no-build) step=test; shift ;;
esac

if [ "$step" != test ]; then
    chordlamp_install_missing $chordlamp_packages $chordlamp_test_packages
    # -O1 with line tables only: the reports keep their files and lines, and
    # the build takes far less than at -O2 with full debug information. The
    # files are named relative to the clone, so the compiler cache serves a
    # clone in another folder (with debug information it hashes the folder).
    cmake -S "$chordlamp_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG -ffile-prefix-map=$chordlamp_root=." $(chordlamp_launcher) \
        -DCHORDLAMP_SANITIZE=ON -DCHORDLAMP_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)"
fi
[ "$step" = build ] && exit 0

# Every process a test starts (the program itself included) inherits these.
# Only the Wayland client library's blocks left at exit are suppressed
# (scripts/lsan.supp); every leak of ours fails the run.
ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
LSAN_OPTIONS="suppressions=$chordlamp_root/scripts/lsan.supp:print_suppressions=0"
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
# One test per processor; the soak's three parts, if run, beside them.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure -j "$(($(nproc) + 3))" \
    --resource-spec-file "$build/processors.json" "$@"
