#!/bin/sh
# The screen layer in a real terminal (tmux): the keys tmux sends decode to
# the program's key codes, what the terminal shows is video memory cell for
# cell (both output methods), colours are the attributes' colours, and the
# terminal is given back as it was.
#
# Usage: tmux_layer_test.sh PATH-OF-screen_demo
. "$(dirname "$0")/tmux_lib.sh"
DEMO=$1

# ---- keys, mouse, colours, BIOS method ----
tmux_start keys "$DEMO"
wait_for keys "screen demo" || finish
flags=$(T display -p -t keys '#{alternate_on} #{mouse_any_flag} #{mouse_sgr_flag}')
[ "$flags" = "1 1 1" ] || fail "keys: while running, alternate/mouse flags are '$flags'"

# check_keys GROUP CODES KEYS...: the keys, sent after Ctrl+L, show CODES.
check_keys() {
  codes=$1
  shift
  T send-keys -t keys C-l "$@"
  wait_for keys "keys: $codes" || true
}
check_keys "182 183 184 185 186 187 188 189 190" F1 F2 F3 F4 F5 F6 F7 F8 F9
check_keys "194 202 196 204 205 206 195 203 198 200" Home End PPage NPage IC DC Up Down Left Right
check_keys "323 318 317 326 238 239 255 241 138 8 13" \
  S-Right S-Up S-Home S-Down C-Left C-Right C-PPage C-NPage BTab BSpace Enter
check_keys "182 190 9 17 19" M-1 M-9 Tab C-q C-s
# Typed characters are kKeyText (1024) + their code: é keeps code page
# 437's 0x82, ± its 0xF1, Ø has the first code given out (0xE0, drawn on row 7).
T send-keys -t keys C-l
T send-keys -t keys -l "é±Ø"
wait_for keys "keys: 1154 1265 1248" || true
# A lone Esc: the next key comes after the wait.
T send-keys -t keys C-l Escape
sleep 0.2
T send-keys -t keys a
wait_for keys "keys: 27 97" || true
T send-keys -t keys F10
wait_end keys
[ "$(cat "$WORK/keys/status")" = 0 ] || fail "keys: F10 ended with status $(cat "$WORK/keys/status")"
restored keys

tmux_start screen "$DEMO"
wait_for screen "screen demo" || finish
T send-keys -t screen -l "$(printf '\033[<0;10;5M')"
wait_for screen "mouse: 9 4 1"
line=$(pane_line_sgr screen 3)
printf '%s' "$line" | grep -q "$(printf '\033\\[31m\033\\[44mRED')" ||
  fail "colours: RED (attribute 0x14) is not red on blue: $(printf '%s' "$line" | od -c | head -3)"
printf '%s' "$line" | grep -q "$(printf '\033\\[1mBRT')" || fail "colours: BRT is not bold"
printf '%s' "$line" | grep -q "$(printf '\033\\[30m\033\\[46mREV')" ||
  fail "colours: REV (reverse of cyan) is not black on cyan"
pane_line screen 5 | grep -qF "▒░▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" ||
  fail "box characters: row 5 is '$(pane_line screen 5)'"
pane_line screen 7 | grep -qF "José Müller Ørsted Štěpán € 12,50 Иван" ||
  fail "UTF-8 names: row 7 is '$(pane_line screen 7)'"
# Too small a terminal gets the request; enlarged again, all is redrawn.
T resize-window -t screen -x 60 -y 20
wait_for screen "Please enlarge the terminal to 80x25 (it is 60x20)"
T resize-window -t screen -x 80 -y 25
wait_for screen "screen demo"
same_as_dump screen
restored screen

# ---- the DOS method's console sequences show the same screen ----
tmux_start dos "$DEMO" -dos -nm
wait_for dos "screen demo" || finish
T send-keys -t dos x y z
wait_for dos "keys: 120 121 122"
same_as_dump dos
restored dos

finish
