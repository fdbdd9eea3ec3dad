#!/usr/bin/env bash
# Builds and runs every test: the sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer),
# the ThreadSanitizer build of the threaded suites, a short run of every fuzz target, and one pass
# of every benchmark program with its smallest setting (the release build; nothing about speed is
# asserted, a broken benchmark fails).
# HOST_TEST_FAST=1 runs only the sanitizer build's tests; HOST_TEST_PRUNE=1 removes the fuzz,
# ThreadSanitizer and release builds once their tests have passed, so that a small disk holds the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# build CONFIGURE_PRESET [BUILD_PRESET]
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "${2:-$1}" -j "$jobs"
}
prune() {
  if [ "${HOST_TEST_PRUNE:-0}" = 1 ]; then rm -rf "build/$1"; fi
}

if [ "${HOST_TEST_FAST:-0}" != 1 ]; then
  build fuzz
  if [ -n "$(ctest --test-dir build/fuzz -N -L fuzz | grep 'Test *#')" ]; then
    ctest --preset fuzz -j "$jobs"
  fi
  prune fuzz
  build tsan
  if [ -n "$(ctest --test-dir build/tsan -N -L tsan | grep 'Test *#')" ]; then
    ctest --preset tsan -j "$jobs"
  fi
  prune tsan
  build release bench
  ctest --preset bench
  prune release
fi

build asan
ctest --preset asan -j "$jobs"
