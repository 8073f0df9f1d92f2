#!/usr/bin/env bash
# Builds the program alone (not the tests or the benchmarks) into build/ and
# starts it on the sample report.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default >/dev/null
cmake --build build --target trawlex
exec build/trawlex examples/sales.prn
