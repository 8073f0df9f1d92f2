#!/usr/bin/env bash
# Builds Trawlex and starts it on the sample report.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
exec build/trawlex examples/sales.prn
