#!/bin/sh
# Job control in a real terminal (tmux, 80x25), the program started from an
# interactive shell with job control: Ctrl+Z, and SIGTSTP sent from outside,
# give the user the shell with the terminal as it was before the program
# started (stty -a the same, normal screen, cursor shown, no mouse reports);
# fg brings back the whole screen, with the mouse, and keys act at once (raw
# mode again: F7 asks for a page without an Enter). SIGQUIT ends the program
# through its exit handler: the terminal is put back, the screen dump written.
#
# Usage: tmux_stop_test.sh PATH-OF-trawlex SOURCE-DIR
. "$2/tests/screen/tmux_lib.sh"
BIN=$1
SRC=$2
case $BIN in
  /*) ;;
  *) BIN="$(pwd)/$BIN" ;;
esac
DIR="$WORK/stop"
mkdir -p "$DIR"

flags() { T display -p -t stop '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}'; }
# wait_file FILE: until the shell has written FILE (5 s at most).
wait_file() {
  i=0
  while [ ! -s "$1" ] && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
  done
}
# shell_is_back WHAT: the program stopped, the shell's prompt and the
# terminal exactly as they were before the program started.
shell_is_back() {
  wait_for stop "Stopped" || return 1
  f=$(flags)
  [ "$f" = "0 1 0 0" ] ||
    fail "$1: alternate screen / cursor / mouse flags are '$f', not '0 1 0 0'"
  rm -f "$DIR/during"
  T send-keys -t stop "stty -a > during" Enter
  wait_file "$DIR/during"
  cmp -s "$DIR/before" "$DIR/during" || {
    fail "$1: stty -a differs from before the program started"
    diff "$DIR/before" "$DIR/during"
  }
}
# program_is_back WHAT: after fg, the whole screen, the mouse, and a key that
# acts at once.
program_is_back() {
  T send-keys -t stop clear Enter
  wait_gone stop "Stopped"
  T send-keys -t stop fg Enter
  wait_for stop "NORTHERN DISTRIBUTING CORP." || return 1
  wait_for stop "Xit"
  f=$(flags)
  [ "${f%% *}" = 1 ] && [ "${f#* * }" = "1 1" ] ||
    fail "$1: after fg, alternate screen / mouse flags are '$f', not '1 ? 1 1'"
  T send-keys -t stop F7
  wait_for stop "Page (number" || return 1
  T send-keys -t stop Escape
  wait_gone stop "Page (number"
}

# The shell's start-up file sets its prompt (a shell run as root keeps its
# own otherwise).
echo "PS1='shell\$ '" > "$DIR/shellrc"
env -u NO_COLOR -u TRAWLEX_SCREEN_DUMP ENV="$DIR/shellrc" TERM=xterm-256color \
  tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -s stop "cd '$DIR' && exec sh -i"
wait_for stop 'shell$' || finish
T send-keys -t stop "ulimit -c 0; stty -a > before" Enter
wait_file "$DIR/before"
# The job's process is the program itself (exec), so its pid is the job's.
T send-keys -t stop "TRAWLEX_SCREEN_DUMP='$DIR/dump' sh -c 'echo \$\$ > pid; exec \"\$0\" \"\$@\"'" \
  " '$BIN' '$SRC/examples/sales.prn'" Enter
wait_for stop "Xit" || finish
wait_file "$DIR/pid"
PID=$(cat "$DIR/pid")

T send-keys -t stop C-z
shell_is_back "Ctrl+Z"
program_is_back "fg after Ctrl+Z"

kill -TSTP "$PID"
shell_is_back "SIGTSTP"
program_is_back "fg after SIGTSTP"

# The screen as it is, against video memory written by the exit handler.
settle stop
T capture-pane -p -t stop | sed 's/ *$//' > "$DIR/pane"
kill -QUIT "$PID"
wait_for stop 'shell$'
wait_file "$DIR/dump"
diff "$DIR/pane" "$DIR/dump" > "$DIR/diff" || {
  fail "the terminal did not show what video memory holds"
  cat "$DIR/diff"
}
f=$(flags)
[ "$f" = "0 1 0 0" ] || fail "after SIGQUIT: flags are '$f', not '0 1 0 0'"
rm -f "$DIR/during"
T send-keys -t stop "stty -a > during" Enter
wait_file "$DIR/during"
cmp -s "$DIR/before" "$DIR/during" || fail "after SIGQUIT: stty -a differs"

finish
