#!/bin/sh
# Ctrl+S in a real terminal (tmux, 80x25): while the shell runs the terminal
# is the user's again (normal screen, cooked modes, cursor shown, no mouse
# reports) and the program's banner is on it; when the shell ends the
# program takes the terminal back, with the mouse, shows its whole screen
# again (cell for cell what video memory holds) and reads the Report File
# as before.
#
# Usage: tmux_shell_test.sh PATH-OF-trawlex SOURCE-DIR
. "$2/tests/screen/tmux_lib.sh"
BIN=$1
SRC=$2
case $BIN in
  /*) ;;
  *) BIN="$(pwd)/$BIN" ;;
esac

# The "shell": records the terminal modes it was given, shows a prompt, says
# it is running and waits until the test lets it end.
mkdir -p "$WORK/shell"
cat > "$WORK/shell/fake-shell" <<'EOF'
#!/bin/sh
stty -g > during
printf 'fake-prompt$ '
touch running
while [ ! -e ended ]; do sleep 0.1; done
EOF
chmod +x "$WORK/shell/fake-shell"

tmux_start shell /usr/bin/env "COMSPEC=$WORK/shell/fake-shell" "$BIN" "$SRC/examples/sales.prn"
wait_for shell "Xit" || finish
T send-keys -t shell C-s
i=0
while [ ! -e "$WORK/shell/running" ] && [ $i -lt 100 ]; do
  sleep 0.1
  i=$((i + 1))
done
[ -e "$WORK/shell/running" ] || { fail "the shell never ran"; finish; }

wait_for shell 'Trawlex v1.5b.  Starting a shell...'
wait_for shell ' To return to Trawlex, type "exit".'
# The banner ends with a line feed: the shell's prompt starts a line.
wait_for shell 'fake-prompt$'
T capture-pane -p -t shell | grep -q '^fake-prompt\$' ||
  fail "the shell's prompt is not at the start of a line: $(T capture-pane -p -t shell)"
cmp -s "$WORK/shell/before" "$WORK/shell/during" ||
  fail "the shell did not get the terminal modes the program found (stty -g differs)"
flags=$(T display -p -t shell '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}')
[ "$flags" = "0 1 0 0" ] ||
  fail "during the shell: alternate screen / cursor / mouse flags are '$flags', not '0 1 0 0'"

touch "$WORK/shell/ended"
wait_for shell "Xit" || finish
wait_gone shell "Starting a shell"
flags=$(T display -p -t shell '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag}')
[ "$flags" = "1 1 1" ] ||
  fail "after the shell: alternate screen / mouse flags are '$flags', not '1 1 1'"
wait_for shell "NORTHERN DISTRIBUTING CORP."
# The file layer has its buffers again: the next page is read from the file.
T send-keys -t shell F7
wait_for shell "Page (number"
T send-keys -t shell 2 Enter
wait_for shell "40267  11/15/26  ACME HARDWARE SUPPLY"
same_as_dump shell
restored shell

finish
