#!/usr/bin/env bash
# Builds Trawlex and runs every suite, as CI does (.ci/run):
#   1. the normal build (g++, build/): the whole test suite
#   2. the sanitizer build (clang with AddressSanitizer and
#      UndefinedBehaviorSanitizer, build-sanitize/): the whole test suite
#      again, and the fuzz targets' seed corpora
#   3. the fuzz targets of the sanitizer build, a minute in all
#      (tools/fuzz.sh --total 60)
#   4. the formatting check
# What the tests need is installed first. The include-order check runs in
# both suites (the test layers.include_order). The time each stage took is
# printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
timings=()
start=$SECONDS
stage_start=$SECONDS
stage_done() {
  timings+=("$(printf '%-28s %4ds' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}
report() {
  echo "tools/test.sh: time taken"
  printf '  %s\n' "${timings[@]}"
  printf '  %-28s %4ds\n' "in all" $((SECONDS - start))
}
trap report EXIT

tools/setup.sh --tests
stage_done "set-up"
# Set-up installed the real programs the interchange tests run: here a
# missing one fails its tests instead of skipping them.
export TRAWLEX_REAL_PROGRAMS=required
for preset in default sanitize; do
  echo "tools/test.sh: the $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  stage_done "$preset: build"
  ctest --preset "$preset" -j "$jobs"
  stage_done "$preset: tests"
done
tools/fuzz.sh --total 60
stage_done "fuzz targets"
tools/check_format.sh
stage_done "format check"
