#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build and the tests need,
# when they are missing. Safe to run again. With --tests also what only the
# tests use.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
have_cmd tmux || need+=(tmux)
# A real spreadsheet program reads back the CSV files Trawlex writes.
have_cmd ssconvert || need+=(gnumeric)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg libgmock-dev || need+=(libgmock-dev)
have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
if [ "${1:-}" = --tests ]; then
  # The install test reads the man page with man (and groff under it).
  have_cmd man || need+=(man-db)
  have_cmd groff || need+=(groff-base)
fi

if ((${#need[@]})); then
  echo "tools/setup.sh: installing ${need[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
