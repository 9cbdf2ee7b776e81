#!/usr/bin/env bash
# Builds every libFuzzer harness (fuzz/fuzz_*.cpp) with clang 14 in build-fuzz
# and runs them side by side, each for the given number of seconds (default
# 60) on a scratch copy of its seed corpus fuzz/corpus/<name without "fuzz_">/.
# Exits non-zero when a harness crashes, leaks, times out or fails to build;
# the failing input is kept and its path printed.
#
#   scripts/fuzz.sh [seconds]
#   scripts/fuzz.sh --build-only      (builds the harnesses, runs none)
#
# Environment: FUZZ_BUILD_DIR (default <repo>/build-fuzz), FUZZ_JOBS (build
# jobs, default 2), FUZZ_ARGS (extra libFuzzer arguments). The long run:
#   FUZZ_ARGS="-runs=10000000 -max_len=2048" scripts/fuzz.sh 6000
set -euo pipefail

build_only=0
if [ "${1:-}" = "--build-only" ]; then
    build_only=1
    shift
fi
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 [seconds]" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${FUZZ_JOBS:-2}"

missing=()
command -v clang++-14 >/dev/null 2>&1 || missing+=(clang-14)
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" \
    || missing+=(libclang-rt-14-dev)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing ${missing[*]}"
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

harnesses=()
for source in "$root"/fuzz/fuzz_*.cpp; do
    [ -e "$source" ] || continue
    harnesses+=("$(basename "$source" .cpp)")
done
if ((${#harnesses[@]} == 0)); then
    echo "No harnesses in $root/fuzz" >&2
    exit 1
fi

# ccache as the other builds use it.
chordlamp_root="$root"
. "$root/scripts/setup.sh"
launcher=($(chordlamp_launcher))
# Files named relative to the clone, as in the sanitizer build.
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$root=." \
    -DCHORDLAMP_FUZZ=ON -DCHORDLAMP_TESTS=OFF -DCHORDLAMP_BENCH=OFF >/dev/null
ninja -C "$build" -j"$jobs" "${harnesses[@]}"
((build_only)) && exit 0

scratch="$(mktemp -d "${TMPDIR:-/tmp}/chordlamp-fuzz.XXXXXX")"
# Every harness runs for the whole time, all at once; each one's output goes
# to a log of its own, printed when all have ended.
pids=()
for harness in "${harnesses[@]}"; do
    name="${harness#fuzz_}"
    corpus="$scratch/corpus/$name"
    mkdir -p "$corpus" "$scratch/artifacts/$harness"
    if [ -d "$root/fuzz/corpus/$name" ]; then
        cp -R "$root/fuzz/corpus/$name/." "$corpus/"
    fi
    echo "== $harness: ${seconds}s on a copy of fuzz/corpus/$name"
    # libFuzzer writes crash files into its current folder unless told.
    (cd "$scratch" && QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=10:max_malloc_fill_size=0}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
        exec "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$scratch/artifacts/$harness/" \
            ${FUZZ_ARGS:-} "$corpus") > "$scratch/$harness.log" 2>&1 &
    pids+=("$!")
done
failed=()
for i in "${!harnesses[@]}"; do
    harness="${harnesses[$i]}"
    if wait "${pids[$i]}"; then
        tail -n 20 "$scratch/$harness.log"
        echo "== $harness: no failure"
    else
        cat "$scratch/$harness.log" >&2
        echo "== $harness: FAILED; inputs kept in $scratch/artifacts/$harness/" >&2
        failed+=("$harness")
    fi
done

if ((${#failed[@]})); then
    echo "Failed: ${failed[*]}" >&2
    exit 1
fi
rm -rf "$scratch"
echo "No failure in: ${harnesses[*]}"
