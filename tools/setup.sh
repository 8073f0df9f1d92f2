#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages Trawlex needs, when they are
# missing. Safe to run again; waits for another install to finish rather
# than failing on the package manager's lock.
#
#   tools/setup.sh           what building the program needs (cmake, ninja, g++)
#   tools/setup.sh --tests   also what the tests need: GoogleTest, Google
#                            Benchmark, tmux, gnumeric and LibreOffice's Calc
#                            without a desktop (real spreadsheet programs read
#                            the files Trawlex writes and write files it reads:
#                            tests/interop), clang, its sanitizer and
#                            libFuzzer runtimes and clang-format (the
#                            sanitizer build, the fuzz targets and the format
#                            check), man and groff (the install test reads the
#                            man page)
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
if [ "${1:-}" = --tests ]; then
  have_pkg libgtest-dev || need+=(libgtest-dev)
  have_pkg libgmock-dev || need+=(libgmock-dev)
  have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
  have_cmd tmux || need+=(tmux)
  have_cmd ssconvert || need+=(gnumeric)
  have_cmd soffice || need+=(libreoffice-calc-nogui)
  have_cmd clang++ || need+=(clang)
  # Only recommended by clang, so not there after a lean install.
  have_pkg libclang-rt-dev || need+=(libclang-rt-dev)
  have_cmd clang-format || need+=(clang-format)
  have_cmd man || need+=(man-db)
  have_cmd groff || need+=(groff-base)
elif [ -n "${1:-}" ]; then
  echo "usage: tools/setup.sh [--tests]" >&2
  exit 2
fi

if ((${#need[@]})); then
  echo "tools/setup.sh: installing ${need[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Another install may hold the lock: wait for it (up to ten minutes).
  lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq \
    --no-install-recommends "${need[@]}"
fi
