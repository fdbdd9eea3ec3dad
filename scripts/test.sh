#!/usr/bin/env bash
# Builds and runs every test: the sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer),
# the ThreadSanitizer build of the threaded suites, and a short run of every fuzz target.
# HOST_TEST_FAST=1 runs only the sanitizer build's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

if [ "${HOST_TEST_FAST:-0}" != 1 ]; then
  build fuzz
  if [ -n "$(ctest --test-dir build/fuzz -N -L fuzz | grep 'Test *#')" ]; then
    ctest --preset fuzz -j "$jobs"
  fi
  build tsan
  if [ -n "$(ctest --test-dir build/tsan -N -L tsan | grep 'Test *#')" ]; then
    ctest --preset tsan -j "$jobs"
  fi
fi

build asan
ctest --preset asan -j "$jobs"
