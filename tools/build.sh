#!/usr/bin/env bash
# Configures and builds everything (the program, the tests and the
# benchmarks) into build/, installing what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --tests
cmake --preset default >/dev/null
cmake --build build
