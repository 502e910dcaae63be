#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the whole suite
# again under AddressSanitizer + UndefinedBehaviorSanitizer, then the INI fuzzer.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
trap '"$ROOT/scripts/own-builds.sh"' EXIT
"$ROOT/scripts/setup.sh" nginx openssl clang libclang-rt-14-dev

export QT_QPA_PLATFORM=offscreen
JOBS="$(nproc)"

echo "== tests =="
(cd "$ROOT/build" && ctest --output-on-failure -j "$JOBS")

echo "== tests under ASan + UBSan =="
cmake -S "$ROOT" -B "$ROOT/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
cmake --build "$ROOT/build-asan"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd "$ROOT/build-asan" && ctest --output-on-failure -j "$JOBS")

echo "== INI fuzzer =="
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON
cmake --build "$ROOT/build-fuzz"
(cd "$ROOT/build-fuzz" && ctest --output-on-failure)
