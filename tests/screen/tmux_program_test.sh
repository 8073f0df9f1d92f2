#!/bin/sh
# The whole program in a real terminal (tmux, 80x25): what the terminal
# shows is video memory cell for cell, colours are the attributes' colours,
# the mouse reaches the menus, and after every way out (Xit, SIGTERM, a
# failed start) the terminal is as it was.
#
# Usage: tmux_program_test.sh PATH-OF-trawlex SOURCE-DIR
. "$(dirname "$0")/tmux_lib.sh"
BIN=$1
SRC=$2
ESC=$(printf '\033')

# ---- the screen is video memory; colours; the mouse; SIGTERM ----
tmux_start view "$BIN" "$SRC/examples/sales.prn"
wait_for view "Xit" || finish
# The wheel over the report scrolls it three lines, the cursor kept in
# view (line 1 was on top: line 4 is now, the INVOICE heading under it);
# turned back, the view is back and the cursor stays. Over the menu it
# does nothing.
wait_for view "Col:1    Line:1"
T send-keys -t view -l "${ESC}[<65;40;10M"
wait_for view "Col:1    Line:4"
case $(pane_line view 3) in
  *"INVOICE  DATE"*) ;;
  *) fail "wheel: row 3 is not the INVOICE heading: $(pane_line view 3)" ;;
esac
T send-keys -t view -l "${ESC}[<64;40;10M"
wait_for view "NORTHERN DISTRIBUTING CORP."
settle view
case $(pane_line view 0) in
  *"Line:4"*) ;;
  *) fail "wheel: back up, the cursor moved: $(pane_line view 0)" ;;
esac
T send-keys -t view -l "${ESC}[<65;2;5M"
settle view
case $(pane_line view 3) in
  *"NORTHERN DISTRIBUTING CORP."*) ;;
  *) fail "wheel: over the menu it scrolled: $(pane_line view 3)" ;;
esac
T send-keys -t view Down Down Right Right
# The pointer over the F7 label shows its help text.
T send-keys -t view -l "${ESC}[<35;2;14M"
wait_for view "Page: Display another page in the Report File"
# Colour index 7 (the Report Area menu) is cyan on black; the report text
# (index 1) white on black.
line=$(pane_line_sgr view 3)
prefix=${line%%Pst*}
case $prefix in
  *"${ESC}[36m"*) ;;
  *) fail "colours: the menu label Pst is not cyan: $(printf '%s' "$prefix" | od -c | head -2)" ;;
esac
suffix=${line#*Pst}
case $suffix in
  *"${ESC}[37m"*) ;;
  *) fail "colours: the report text is not white: $(printf '%s' "$suffix" | od -c | head -2)" ;;
esac
# A click on the F7 label runs Pag; a click in the Report Area puts the
# cursor on that cell (column 13, line 4 of the page).
T send-keys -t view -l "${ESC}[<0;2;14M${ESC}[<0;2;14m"
wait_for view "Page (number"
T send-keys -t view Escape
wait_gone view "Page (number"
T send-keys -t view -l "${ESC}[<35;21;6M${ESC}[<0;21;6M${ESC}[<0;21;6m"
wait_for view "Col:13   Line:4"
# Ctrl+W repaints what something else wrote over the screen.
printf 'GARBLED' > "$(T display -p -t view '#{pane_tty}')"
wait_for view "GARBLED"
T send-keys -t view C-w
wait_gone view "GARBLED"
# Too small a terminal is asked to grow; grown again, it shows it all.
T resize-window -t view -x 60 -y 20
wait_for view "Please enlarge the terminal to 80x25 (it is 60x20)"
T resize-window -t view -x 80 -y 25
wait_for view "Xit"
same_as_dump view
restored view

# ---- output piped away from the terminal: a note says the run is headless ----
mkdir -p "$WORK/piped"
printf '#!/bin/sh\n"%s" "%s" 2>&1 | cat\n' "$BIN" "$SRC/examples/sales.prn" > "$WORK/piped/piped.sh"
chmod +x "$WORK/piped/piped.sh"
tmux_start piped "$WORK/piped/piped.sh"
wait_for piped "trawlex: standard output is not a terminal, so this run is headless" || finish
T send-keys -t piped C-d
wait_end piped

# ---- keys typed while the terminal is too small change nothing ----
# F9 and y would leave the program, Down would move the cursor: grown
# again, the screen is as it was and the program still runs.
# The report is opened by a short name, so that the status text has room
# for "Page 2" wherever the tree is checked out.
mkdir -p "$WORK/small"
cp "$SRC/examples/sales.prn" "$WORK/small/sales.prn"
tmux_start small "$BIN" sales.prn
wait_for small "Xit" || finish
settle small
T capture-pane -p -t small > "$WORK/small/before-shrink"
T resize-window -t small -x 60 -y 20
wait_for small "Please enlarge the terminal to 80x25 (it is 60x20)"
T send-keys -t small Down Down F9 y
sleep 0.5
T resize-window -t small -x 80 -y 25
wait_for small "Xit"
settle small
[ -s "$WORK/small/status" ] && fail "small: keys typed while too small ended the program"
T capture-pane -p -t small > "$WORK/small/after-grow"
cmp -s "$WORK/small/before-shrink" "$WORK/small/after-grow" ||
  fail "small: the screen changed: $(diff "$WORK/small/before-shrink" "$WORK/small/after-grow")"
# Keys typed afterwards act as ever.
T send-keys -t small Down
wait_for small "Line:2"
# Pag shows the page it went to at once, and the last page under the alert
# that the one asked for is beyond the end, with no key after them.
T send-keys -t small F7 2 Enter
wait_for small "Page 2"
T send-keys -t small F7 9 Enter
wait_for small "Page 9 is beyond end of file"
wait_for small "40417  11/01/26"  # the first invoice of page 3
T send-keys -t small Escape
same_as_dump small

# ---- a click that opened a prompt, then the prompt: the next click counts ----
# The release comes while the prompt waits; the dispatcher must still see
# the button go up, or every second click on the ruler would be lost.
tmux_start click "$BIN" "$SRC/examples/sales.prn"
wait_for click "Xit" || finish
T send-keys -t click F1
wait_for click "Rpt"
T send-keys -t click -l "${ESC}[<35;41;3M"
for round in 1 2; do
  T send-keys -t click -l "${ESC}[<0;41;3M${ESC}[<0;41;3m"
  wait_for click "Set width of column" || break
  T send-keys -t click Escape
  wait_gone click "Set width of column"
done
same_as_dump click

# ---- the DOS method's console sequences show the same screen ----
tmux_start dos "$BIN" -dos "$SRC/examples/sales.prn"
wait_for dos "Xit" || finish
T send-keys -t dos Down Down Right F7
wait_for dos "Page (number"
T send-keys -t dos Escape
# (a report that arrives while the prompt still waits goes to the prompt)
wait_gone dos "Page (number"
T send-keys -t dos -l "${ESC}[<35;2;14M"
wait_for dos "Page: Display another page in the Report File"
same_as_dump dos
restored dos

# ---- Xit ----
tmux_start xit "$BIN" "$SRC/examples/sales.prn"
wait_for xit "Xit" || finish
T send-keys -t xit F9
wait_for xit "Exit Trawlex (did you save your data?)"
T send-keys -t xit y
wait_end xit
[ "$(cat "$WORK/xit/status")" = 0 ] || fail "xit: status $(cat "$WORK/xit/status"), not 0"
restored xit

# ---- a failed start ----
tmux_start fail "$BIN" -t/nonexistent-directory/sub/ "$SRC/examples/sales.prn"
wait_end fail
[ "$(cat "$WORK/fail/status")" = 1 ] || fail "failed start: status $(cat "$WORK/fail/status"), not 1"
restored fail

finish
