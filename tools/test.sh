#!/usr/bin/env bash
# Builds Trawlex and runs every suite: the whole test suite in the normal
# build (build/), again under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/) and built with clang (build-clang/), then the formatting
# check. What the tests need is installed first. The include-order check
# runs in every suite (the test layers.include_order).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --tests
jobs=$(nproc)
for preset in default asan clang; do
  echo "tools/test.sh: the $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
tools/check_format.sh
