#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted as .clang-format
# says; lists the files that are not and fails. Fix them with
#   clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/trawlex-format.$$; then
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' /tmp/trawlex-format.$$ | sort -u |
    sed 's/^/check_format: not formatted: /'
  rm -f /tmp/trawlex-format.$$
  exit 1
fi
rm -f /tmp/trawlex-format.$$
echo "check_format: ${#files[@]} files formatted"
