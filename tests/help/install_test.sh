#!/bin/sh
# cmake --install into a scratch prefix puts the program in bin/, the help
# file in share/trawlex/ and the man page in share/man/man1/; the installed
# program finds its help file with no option (F10 shows the Report Area
# menu's topic), and man reads the installed page without a warning.
#
# Usage: install_test.sh BUILD-DIR SOURCE-DIR
set -u
BUILD=$1
SOURCE=$2
PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/trawlex-install-XXXXXX")
trap 'rm -rf "$PREFIX"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

cmake --install "$BUILD" --prefix "$PREFIX" >"$PREFIX/install.log" 2>&1 ||
  { cat "$PREFIX/install.log" >&2; fail "cmake --install failed"; exit 1; }

[ -x "$PREFIX/bin/trawlex" ] || fail "no executable bin/trawlex"
cmp -s "$PREFIX/share/trawlex/trawlx.hlp" "$BUILD/trawlx.hlp" ||
  fail "share/trawlex/trawlx.hlp is missing or not the built help file"
PAGE="$PREFIX/share/man/man1/trawlex.1"
[ -f "$PAGE" ] || fail "no man page share/man/man1/trawlex.1"

# Headless from the prefix (standard output is no terminal): F10, then the
# keys run out and the last screen is dumped.
if [ -x "$PREFIX/bin/trawlex" ]; then
  want=$(sed -n '/^---$/{n;p;q}' "$SOURCE/help/topics/menu-report.txt")
  printf '\033[21~' | (cd "$PREFIX" && TRAWLEX_SCREEN_DUMP="$PREFIX/dump.txt" \
    "$PREFIX/bin/trawlex" >"$PREFIX/run.out" 2>"$PREFIX/run.err")
  ran=$?
  [ "$ran" -eq 3 ] || fail "the installed program ended with status $ran, not 3"
  grep -q "Sorry" "$PREFIX/run.err" && fail "the installed program did not find its help file"
  [ -n "$want" ] && grep -qF "$want" "$PREFIX/dump.txt" ||
    fail "F10 in the installed program did not show \"$want\""
  [ "$("$PREFIX/bin/trawlex" --version)" = "Trawlex v1.5b" ] ||
    fail "the installed program's --version"
fi

if [ -f "$PAGE" ]; then
  # Every warning groff knows of, and man's own complaints, on standard error.
  MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -E UTF-8 -l "$PAGE" >"$PREFIX/page.txt" 2>"$PREFIX/warn.txt" ||
    fail "man -l failed"
  if [ -s "$PREFIX/warn.txt" ]; then
    cat "$PREFIX/warn.txt" >&2
    fail "man -l warned about the page"
  fi
  grep -q "TRAWLEX" "$PREFIX/page.txt" || fail "the rendered page has no TRAWLEX heading"
  grep -q "TRAWLEX_SCREEN_DUMP" "$PREFIX/page.txt" || fail "the rendered page lacks the environment"
fi
exit $status
