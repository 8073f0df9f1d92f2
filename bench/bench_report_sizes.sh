#!/usr/bin/env bash
# Reports of any size, timed whole: generated print-outs of 66-line pages,
# each ended by a form feed, of 20 MB, 200 MB and 1 GB (and one of 100 KB
# for scale) in a scratch directory. For each it prints, side by side in
# one run:
#   - the time to page 1 and to the last page (Pag to its number), headless
#     and through tmux (an 80x25 pane), beside `wc -l` and `less` (G) on
#     the same file;
#   - Fnd of a text on the last page, beside `grep -c -F` of it;
#   - the peak RSS of the runs;
# checks what the runs showed (the last page's number in the status text,
# the cursor on the text found) and compares the figures with the targets:
#   page 1 of 200 MB within 1.5x the time for 100 KB;
#   the last page of 200 MB within 15x `wc -l`, and in tmux within 1.5x the
#   headless time; Fnd within 3x `grep -F`; RSS at 1 GB within 32 MB.
# Headless times are the best of a few runs (one for 1 GB), each from the
# program's start to its end; tmux times are from the key that starts the
# command to the pane showing its result, polled every few milliseconds.
#
# Usage: bench/bench_report_sizes.sh [BUILD-DIR [SIZE-MB...]]
#   (default build/, sizes 20 200 1000). Needs python3 to write the files;
#   without tmux the tmux and less columns are left out.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(20 200 1000)
BIN=$(cd "$BUILD" && pwd)/trawlex
[ -x "$BIN" ] || { echo "no program at $BIN: build it first"; exit 1; }
MARK=LAST-PAGE-MARK

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trawlex-sizes-XXXXXX")
SOCKET="trawlex-sizes-$$"
T() { tmux -L "$SOCKET" -f /dev/null "$@"; }
HAVE_TMUX=0
command -v tmux >/dev/null 2>&1 && HAVE_TMUX=1
cleanup() {
  [ $HAVE_TMUX -eq 1 ] && T kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
# Files are named relative to the scratch directory, so that the status
# text holds the name and the page number whole.
cd "$WORK" || exit 1

F5=$(printf '\033[15~')
F7=$(printf '\033[18~')
RIGHT=$(printf '\033[C')

now() { date +%s%N; }
ms() { echo $(((${2} - ${1}) / 1000000)); }

# The print-out: pages of a heading, a blank line, column titles and 63 rows,
# lines ended by CR LF, a form feed after every page; MARK on a row of the
# last page. Prints the number of pages.
generate() {
  python3 - "$1" "$2" "$MARK" <<'EOF'
import sys
path, size, mark = sys.argv[1], int(sys.argv[2]), sys.argv[3]
out = open(path, 'wb', buffering=1 << 20)
written = page = row = 0
while True:
    page += 1
    lines = [("  NORTHERN DISTRIBUTING CORP.        SALES BY INVOICE        PAGE %d" % page),
             "", "    INVOICE  DATE      CUSTOMER        QUANTITY      PRICE       AMOUNT"]
    for l in range(63):
        row += 1
        lines.append("    %7d  11/%02d/26  CUSTOMER %-5d  %8d  %9d.%02d  %11d.%02d" % (
            40000 + row, row % 28 + 1, row % 977, row % 1000, row % 9999, row % 100,
            row * 7 % 9999999, row % 100))
    text = "\r\n".join(lines) + "\r\n\f"
    last = written + len(text) >= size
    if last:
        lines[40] += "  " + mark
        text = "\r\n".join(lines) + "\r\n\f"
    out.write(text.encode())
    written += len(text)
    if last:
        break
out.close()
print(page)
EOF
}

# best N INPUT COMMAND...: the least wall time in ms of N runs of COMMAND
# with standard input from INPUT; the peak RSS (KB) of the runs, when GNU
# time is there, goes to $WORK/rss.
best() {
  local n=$1 input=$2 b=999999999 s e t most=0 r
  shift 2
  for _ in $(seq "$n"); do
    s=$(now)
    if [ -x /usr/bin/time ]; then
      /usr/bin/time -f %M -o "$WORK/rss1" "$@" < "$input" >/dev/null 2>&1
      r=$(tail -1 "$WORK/rss1")
      [ "$r" -gt "$most" ] && most=$r
    else
      "$@" < "$input" >/dev/null 2>&1
    fi
    e=$(now)
    t=$(ms "$s" "$e")
    [ "$t" -lt "$b" ] && b=$t
  done
  echo "$most" > "$WORK/rss"
  echo "$b"
}
rss() { cat "$WORK/rss"; }

# The program headless with its screen dump in $WORK/dump.
PROGRAM=(env "TRAWLEX_SCREEN_DUMP=$WORK/dump" "$BIN")

# wait_pane NAME TEXT: polls the pane until it shows TEXT (30 s at most);
# prints the time it was seen.
wait_pane() {
  local i=0
  while [ $i -lt 6000 ]; do
    if T capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; then
      now
      return 0
    fi
    sleep 0.005
    i=$((i + 1))
  done
  echo "timed out waiting for '$2' in $1" >&2
  now
  return 1
}

# tmux_run NAME COMMAND...: COMMAND in a new 80x25 session, started when
# the shell in it gets Enter; prints the time of that Enter.
tmux_run() {
  local name=$1
  shift
  env -u NO_COLOR -u TRAWLEX_SCREEN_DUMP TERM=xterm-256color \
    tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$WORK" -s "$name" sh
  printf '%q ' "$@" > "$WORK/cmd"
  T send-keys -t "$name" -l "exec $(cat "$WORK/cmd")"
  sleep 0.2
  now
  T send-keys -t "$name" Enter
}

# Results, one row per file.
ROWS=()
FAILS=0
say() { echo "$@" >&2; }

run_size() {
  local label=$1 bytes=$2 file="r$1.prn"
  say "== $label: writing $file"
  local pages
  pages=$(generate "$file" "$bytes")
  local runs=3
  [ "$bytes" -ge 500000000 ] && runs=1
  cat "$file" > /dev/null  # in the page cache for every tool alike

  # headless
  local h1 hl hf rss_l rss_f
  h1=$(best $runs /dev/null "${PROGRAM[@]}" "$file")
  printf '%s%s\rx' "$F7" "$pages" > "$WORK/keys-last"
  hl=$(best $runs "$WORK/keys-last" "${PROGRAM[@]}" "$file")
  rss_l=$(rss)
  if ! head -1 "$WORK/dump" | grep -qF "Page $pages "; then
    say "FAIL $label: the last page's status shows: $(head -1 "$WORK/dump")"
    FAILS=$((FAILS + 1))
  fi
  printf '%s%s%sx' "$F5" "$MARK" "$RIGHT" > "$WORK/keys-find"
  hf=$(best $runs "$WORK/keys-find" "${PROGRAM[@]}" "$file")
  rss_f=$(rss)
  if ! head -1 "$WORK/dump" | grep -qF "Page $pages " || ! grep -qF "$MARK" "$WORK/dump"; then
    say "FAIL $label: Fnd of the text on the last page shows: $(head -1 "$WORK/dump")"
    FAILS=$((FAILS + 1))
  fi
  local rss_mb=$(((rss_l > rss_f ? rss_l : rss_f) / 1024))
  local wc gr
  wc=$(best 3 /dev/null wc -l "$file")
  gr=$(best 3 /dev/null grep -c -F "$MARK" "$file")

  # tmux: the program, then less
  local t1="-" tl="-" l1="-" lg="-" s e
  if [ $HAVE_TMUX -eq 1 ]; then
    # Timed to the page's own heading on the screen; the status text
    # follows at the program's next idle moment and is checked untimed.
    s=$(tmux_run "tw$label" "$BIN" "$file")
    e=$(wait_pane "tw$label" "PAGE 1")
    t1=$(ms "$s" "$e")
    T send-keys -t "tw$label" F7
    wait_pane "tw$label" "Page (number" > /dev/null
    T send-keys -t "tw$label" -l "$pages"
    sleep 0.05
    s=$(now)
    T send-keys -t "tw$label" Enter
    e=$(wait_pane "tw$label" "PAGE $pages")
    tl=$(($(ms "$s" "$e") + t1))
    if ! wait_pane "tw$label" "$file (flat:66), Page $pages " > /dev/null; then
      say "FAIL $label: in tmux the last page's status shows: $(T capture-pane -p -t "tw$label" | head -1)"
      FAILS=$((FAILS + 1))
    fi
    T kill-session -t "tw$label"
    s=$(tmux_run "less$label" less "$file")
    e=$(wait_pane "less$label" "NORTHERN DISTRIBUTING CORP.")
    l1=$(ms "$s" "$e")
    s=$(now)
    T send-keys -t "less$label" G
    # The last row of figures, on the last screen.
    e=$(wait_pane "less$label" "$((40000 + 63 * pages))  ")
    lg=$(ms "$s" "$e")
    T kill-session -t "less$label"
  fi
  ROWS+=("$(printf '%-6s %6s %7s | %6s %6s %6s %6s | %6s %6s %6s | %6s %6s | %4s' \
    "$label" "$((bytes / 1000000))" "$pages" "$h1" "$t1" "$hl" "$tl" "$wc" "$l1" "$lg" \
    "$hf" "$gr" "$rss_mb")")
  eval "H1_$label=$h1 HL_$label=$hl TL_$label=$tl WC_$label=$wc HF_$label=$hf GR_$label=$gr"
  eval "RSS_$label=$rss_mb"
  rm -f "$file"
}

run_size 100KB 100000
for mb in "${SIZES[@]}"; do
  run_size "${mb}MB" $((mb * 1000000))
done

echo
echo "Times in ms: page 1 and the last page (Pag to its number) from the program's"
echo "start, headless and in tmux; wc -l; less to its first screen and then G; Fnd"
echo "from the program's start to the text found on the last page; grep -c -F of it."
echo "RSS: the most of the headless runs, MB."
printf '%-6s %6s %7s | %6s %6s %6s %6s | %6s %6s %6s | %6s %6s | %4s\n' \
  file MB pages page1 tmux last tmux "wc -l" less less-G Fnd grep RSS
for r in "${ROWS[@]}"; do echo "$r"; done

# The targets.
echo
verdict() {  # verdict TEXT VALUE LIMIT
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
    printf '  ok      %s: %s <= %s\n' "$1" "$2" "$3"
  else
    printf '  MISSED  %s: %s > %s\n' "$1" "$2" "$3"
  fi
}
if [ -n "${H1_200MB:-}" ]; then
  verdict "page 1 of 200 MB within 1.5x 100 KB (ms)" "$H1_200MB" "$(awk -v a="$H1_100KB" 'BEGIN { print a * 1.5 }')"
  verdict "last page of 200 MB within 15x wc -l (ms)" "$HL_200MB" "$(awk -v a="$WC_200MB" 'BEGIN { print a * 15 }')"
  [ "$TL_200MB" != "-" ] &&
    verdict "last page of 200 MB in tmux within 1.5x headless (ms)" "$TL_200MB" "$(awk -v a="$HL_200MB" 'BEGIN { print a * 1.5 }')"
  verdict "Fnd on 200 MB within 3x grep -F (ms)" "$HF_200MB" "$(awk -v a="$GR_200MB" 'BEGIN { print a * 3 }')"
fi
if [ -n "${RSS_1000MB:-}" ]; then
  verdict "RSS at 1 GB within 32 MB" "$RSS_1000MB" 32
fi
[ $FAILS -eq 0 ] && echo "every run showed what it should" || echo "$FAILS run(s) showed something wrong"
exit $((FAILS > 0))
