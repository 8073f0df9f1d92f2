#!/bin/sh
# Characters on a real terminal (tmux, 80x25, UTF-8): a UTF-8 file name in
# the status text and the directory picker shows as its characters, a name
# typed with accents at the output prompt writes that file, and Alt+digit
# works in both forms xterm sends (ESC and the digit, or the digit with its
# eighth bit set, which arrives as a character such as "±") while at a
# prompt that character is text.
#
# Usage: tmux_chars_test.sh PATH-OF-trawlex
. "$(dirname "$0")/tmux_lib.sh"
BIN=$1
export LC_ALL=C.UTF-8
ESC=$(printf '\033')

NAME='Relatório – März.prn'
mkdir -p "$WORK/utf"
printf 'José Ñúñez   Málaga     12.50\nMüller GmbH  Köln       13.75\n' > "$WORK/utf/$NAME"
printf 'other\n' > "$WORK/utf/plain.prn"

# press NAME TEXT KEYS...: sends the keys (send-keys arguments), then waits
# until the pane shows TEXT.
press() {
  session=$1
  text=$2
  shift 2
  T send-keys -t "$session" "$@"
  wait_for "$session" "$text"
}

# ---- the status text and the picker ----
tmux_start utf "$BIN" "$NAME"
wait_for utf "$NAME (flat:66:utf8), Page 1" || finish
wait_for utf "Müller GmbH  Köln       13.75"
# Alt+3 in its eighth-bit form opens the In menu; F1 Flt, then a pattern.
press utf "Flt" -l "³"
press utf "file name:" F1
press utf "file name: *.prn" -l "*.prn"
press utf "To select a file" Enter
wait_for utf "$NAME"
same_as_dump utf

# ---- a name typed at the output prompt ----
tmux_start out "$BIN" "$WORK/utf/$NAME"
wait_for out "Xit" || finish
# F8 All, F1 Pst, then Out (Alt+3 in its ESC form) and Csv.
press out "Rpt" F8 F1
press out "Csv" -l "${ESC}3"
press out "to Delimited (CSV) file:" F7
# At a prompt "±" (what Alt+1 sends) is a character, not F1.
press out "file: Résumé ±1.csv" -l "Résumé ±1.csv"
T send-keys -t out BSpace BSpace BSpace BSpace BSpace BSpace
T send-keys -t out -l "1.csv"
press out "Field delimiter" Enter
T send-keys -t out Enter
wait_gone out "Field delimiter"
i=0
while [ $i -lt 50 ] && [ ! -s "$WORK/out/Résumé 1.csv" ]; do
  sleep 0.1
  i=$((i + 1))
done
[ -s "$WORK/out/Résumé 1.csv" ] || fail "out: no file named 'Résumé 1.csv': $(ls "$WORK/out")"
grep -q '"Müller GmbH","Köln",13.75' "$WORK/out/Résumé 1.csv" ||
  fail "out: the file does not hold the report's cells: $(cat "$WORK/out/Résumé 1.csv")"
same_as_dump out
restored out

finish
