#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages Trawlex needs, when they are
# missing. Safe to run again; waits for another install to finish rather
# than failing on the package manager's lock.
#
#   tools/setup.sh           what building the program needs (cmake, ninja, g++)
#   tools/setup.sh --tests   also what the tests need: GoogleTest, Google
#                            Benchmark, tmux, clang, its sanitizer and
#                            libFuzzer runtimes and clang-format (the
#                            sanitizer build, the fuzz targets and the format
#                            check), man and groff (the install test reads the
#                            man page), and the real programs that read and
#                            write the files Trawlex reads and writes
#                            (tests/interop): gnumeric's ssconvert,
#                            LibreOffice's Calc without a desktop and its
#                            dBASE driver, python3-dbf, python3-dbfread,
#                            libwps-tools, node and npm, and with npm the
#                            package xlsx (SheetJS) at a fixed version into
#                            build-node/ of the tree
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
  have_pkg libreoffice-base-drivers || need+=(libreoffice-base-drivers)
  have_pkg python3-dbf || need+=(python3-dbf)
  have_pkg python3-dbfread || need+=(python3-dbfread)
  have_cmd wks2csv || need+=(libwps-tools)
  have_cmd node || need+=(nodejs)
  have_cmd npm || need+=(npm)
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

# SheetJS, pinned: the tests find it in build-node/node_modules.
if [ "${1:-}" = --tests ]; then
  xlsx=xlsx@0.18.5
  node_dir="$(cd "$(dirname "$0")/.." && pwd)/build-node"
  if ! grep -qs '"version": "0.18.5"' "$node_dir/node_modules/xlsx/package.json"; then
    echo "tools/setup.sh: installing $xlsx into $node_dir"
    npm install --prefix "$node_dir" --no-audit --no-fund --loglevel=error "$xlsx"
  fi
fi
