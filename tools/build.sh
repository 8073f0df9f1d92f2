#!/usr/bin/env bash
# Configures and builds Trawlex into build/ (installing what is missing first).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -G Ninja -S . -B build >/dev/null
cmake --build build
