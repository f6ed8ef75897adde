#!/bin/bash
# Sets up and runs every test: installs the Debian packages the build and the
# tests need, builds, and runs CTest (under Xvfb when there is no display),
# then builds the unit tests with AddressSanitizer and UBSan and runs them,
# and runs each fuzz target for a short time.
#   ./test.sh            everything
#   TETHERIX_QUICK=1 ./test.sh   only the main build's tests
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

run_x() { # runs a command with an X display, starting Xvfb when there is none
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1024x768x24 +extension GLX" "$@"; fi
}

# Four builds share the disk; when it fills, the compiler's message says only that.
echo "== $(df -h --output=avail . | tail -1 | tr -d ' ') free on the build disk"
echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTETHERIX_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
run_x ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

if [ "${TETHERIX_QUICK:-0}" = 1 ]; then
    exit 0
fi

echo "== unit tests with AddressSanitizer and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTETHERIX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# Whole-program and benchmark runs belong to the main build; the fault tests
# need the signals for themselves. The leak check's tracer stops every thread
# at exit and now and then crashes on the OpenGL driver's worker threads, so
# the tests on the X display run without it (AddressSanitizer and UBSan still
# check them); every other test runs with it.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -E '^(e2e|bench)\.' -LE x11
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    run_x ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -E '^(e2e|bench)\.' -L x11

echo "== threaded units with ThreadSanitizer"
# The platform's threads, the music thread and the network's threads share
# data with the main thread; the tests labelled "threads" (the target
# thread_tests builds their programs) run once more with the race detector.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTETHERIX_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 600 -L threads

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTETHERIX_SANITIZE=ON -DTETHERIX_FUZZ=ON -DTETHERIX_FUZZ_SECONDS="${TETHERIX_FUZZ_SECONDS:-20}" >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_targets
if ctest --test-dir build-fuzz -N -R '^fuzz\.' | grep -q 'Total Tests: [1-9]'; then
    ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -R '^fuzz\.'
fi
