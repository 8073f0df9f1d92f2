#!/usr/bin/env bash
# Builds Trawlex and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --tests
tools/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
