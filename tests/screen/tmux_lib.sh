# Helpers for the tmux tests: a private tmux server, a program started in an
# 80x25 pane through a wrapper that records the terminal modes before and
# after it, and the checks on what the terminal shows.
#
# Usage: . tmux_lib.sh; then tmux_start NAME PROGRAM ARGS...; the wrapper
# leaves in $WORK/NAME: before, after (stty -g), pid, status, dump.

command -v tmux >/dev/null 2>&1 || { echo "tmux not installed: skipped"; exit 77; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trawlex-tmux-XXXXXX")
SOCKET="trawlex-test-$$"
T() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  T kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
FAILURES=0
fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}

# tmux_start NAME PROGRAM ARGS...: runs PROGRAM in a new 80x25 session NAME.
tmux_start() {
  name=$1
  shift
  dir="$WORK/$name"
  mkdir -p "$dir"
  program=$1
  shift
  case $program in
    /*) ;;
    */*) program="$(pwd)/$program" ;;
  esac
  set -- "$program" "$@"
  {
    echo '#!/bin/sh'
    echo "cd '$dir'"
    echo 'stty -g > before'
    printf 'TRAWLEX_SCREEN_DUMP=%s/dump' "$dir"
    for a in "$@"; do printf " '%s'" "$a"; done
    echo ' < /dev/tty &'
    echo 'echo $! > pid'
    echo 'wait $!'
    echo 'echo $? > status'
    echo 'stty -g > after'
    echo 'exec sleep 600'
  } > "$dir/run.sh"
  chmod +x "$dir/run.sh"
  env -u NO_COLOR -u TRAWLEX_SCREEN_DUMP TERM=xterm-256color \
    tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -s "$name" "$dir/run.sh"
}

# wait_for NAME TEXT: until the pane shows TEXT (10 s at most).
wait_for() {
  i=0
  while [ $i -lt 100 ]; do
    T capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  fail "$1: never showed '$2'"
  T capture-pane -p -t "$1" 2>/dev/null
  return 1
}

# wait_gone NAME TEXT: until the pane no longer shows TEXT (10 s at most).
wait_gone() {
  i=0
  while [ $i -lt 100 ]; do
    T capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2" || return 0
    sleep 0.1
    i=$((i + 1))
  done
  fail "$1: still shows '$2'"
  return 1
}

# wait_end NAME: until the program has ended (10 s at most).
wait_end() {
  i=0
  while [ $i -lt 100 ]; do
    [ -s "$WORK/$1/after" ] && return 0
    sleep 0.1
    i=$((i + 1))
  done
  fail "$1: the program did not end"
  return 1
}

# pane_line NAME ROW: row ROW (from 0) of the pane, plain text.
pane_line() { T capture-pane -p -t "$1" | sed -n "$(($2 + 1))p"; }

# pane_line_sgr NAME ROW: the same with tmux's colour sequences.
pane_line_sgr() { T capture-pane -e -p -t "$1" | sed -n "$(($2 + 1))p"; }

# settle NAME: until the pane has stopped changing (two captures 0.2 s
# apart are equal; 10 s at most), so that a check sees the program's whole
# reaction to the last keys and not a frame in the middle of it.
settle() {
  i=0
  T capture-pane -p -t "$1" > "$WORK/$1/settle.a"
  while [ $i -lt 50 ]; do
    sleep 0.2
    T capture-pane -p -t "$1" > "$WORK/$1/settle.b"
    cmp -s "$WORK/$1/settle.a" "$WORK/$1/settle.b" && return 0
    mv "$WORK/$1/settle.b" "$WORK/$1/settle.a"
    i=$((i + 1))
  done
}

# same_as_dump NAME: the pane, once it has settled, against the program's
# dump after SIGTERM, cell for cell (trailing blanks aside).
same_as_dump() {
  settle "$1"
  T capture-pane -p -t "$1" | sed 's/ *$//' > "$WORK/$1/pane"
  kill -TERM "$(cat "$WORK/$1/pid")"
  wait_end "$1" || return 1
  if ! diff "$WORK/$1/pane" "$WORK/$1/dump" > "$WORK/$1/diff"; then
    fail "$1: the terminal does not show what video memory holds"
    cat "$WORK/$1/diff"
  fi
}

# restored NAME: the terminal is as it was before the program started.
restored() {
  cmp -s "$WORK/$1/before" "$WORK/$1/after" || fail "$1: stty -g differs after the program"
  flags=$(T display -p -t "$1" '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}')
  [ "$flags" = "0 1 0 0" ] ||
    fail "$1: alternate screen / cursor / mouse flags are '$flags', not '0 1 0 0'"
}

finish() {
  if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES failure(s)"
    exit 1
  fi
  echo "all passed"
  exit 0
}
