#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, then the whole suite
# again under AddressSanitizer + UndefinedBehaviorSanitizer, then the INI fuzzer.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
trap '"$ROOT/scripts/own-builds.sh"' EXIT
# FAT and exFAT images through FUSE, ACLs and attributes: for the INI save's tests.
"$ROOT/scripts/setup.sh" nginx openssl clang libclang-rt-14-dev \
  fusefat exfat-fuse exfatprogs dosfstools acl attr

export QT_QPA_PLATFORM=offscreen
JOBS="$(nproc)"

echo "== tests =="
(cd "$ROOT/build" && ctest --output-on-failure -j "$JOBS")

echo "== tests under ASan + UBSan =="
cmake -S "$ROOT" -B "$ROOT/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON
cmake --build "$ROOT/build-asan"
# The test programs of this build carry their sanitizer settings (tests/sanitizers/).
(cd "$ROOT/build-asan" && ctest --output-on-failure -j "$JOBS")

echo "== INI fuzzer =="
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON
cmake --build "$ROOT/build-fuzz"
(cd "$ROOT/build-fuzz" && ctest --output-on-failure)
