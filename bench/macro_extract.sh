#!/usr/bin/env bash
# A macro's unattended job beside awk doing the same: the detail lines of
# every page of a 200-page invoice register become one CSV file, the
# number columns as numbers.
#
#   bench/macro_extract.sh [build-dir] [pages] [runs]   (defaults: build 200 3)
#
# Trawlex runs a generated macro headless: for each page Pag, a Row pick of
# the detail lines pasted below the rows before (Pst), then Num (US) on the
# QTY, UNIT PRICE and AMOUNT columns, Out Csv, Xit. The columns start at 0
# (the invoice, date, customer and region as one text: 9000 rows of seven
# cells would not fit the 2 MB the program's store has), 55, 62 and 74.
# gawk and mawk cut the same lines at the same column starts, trim the
# fields, drop the thousands separators of the numbers and quote the texts. Each is timed `runs` times
# on the same file; the best time of each and the ratios are printed. The
# outputs are compared row by row (numbers as numbers) so that the three do
# the same work.
#
# gawk is not installed everywhere: on Debian, `sudo apt-get install gawk`
# (mawk is Debian's awk). A missing awk is left out of the table.
set -euo pipefail
build=${1:-build}
pages=${2:-200}
runs=${3:-3}
trawlex=$(cd "$build" && pwd)/trawlex
[[ -x $trawlex ]] || { echo "no program at $trawlex: build it first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/trawlex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# 45 invoices a page (the Paste Area holds 9999 rows: 200 pages of 45 fit),
# in the layout of examples/sales.prn: 65 lines a page, the details on
# lines 7-51, a form feed ending every page but the last.
awk -v pages="$pages" 'BEGIN {
  srand(11); split("ALDER & SONS,BRIGHTWATER INN,COPPER KETTLE,DUNMORE FARMS", cust, ",");
  split("NORTH,SOUTH,EAST,WEST", reg, ","); split("4.50 12.75 99.99 234.50 1234.56", price, " ");
  inv = 50000
  for (p = 1; p <= pages; p++) {
    printf "%s\r\n", (p > 1 ? "\f" : "")
    printf "  NORTHERN DISTRIBUTING CORP.%46sPAGE %3d\r\n", "", p
    printf "  ACCOUNTS RECEIVABLE - INVOICE REGISTER             PERIOD ENDING 12/31/26\r\n\r\n"
    printf "  INVOICE  DATE      CUSTOMER                  REGION    QTY   UNIT PRICE        AMOUNT\r\n"
    printf "  -------  --------  ------------------------  ------  -----  ----------  ------------\r\n"
    for (k = 0; k < 45; k++) {
      q = 1 + int(rand() * 999); pr = price[1 + int(rand() * 5)]
      printf "    %5d  12/%02d/26  %-26s%-8s%5d%12s%14s  \r\n", inv += 3, 1 + k % 28,
             cust[1 + int(rand() * 4)], reg[1 + int(rand() * 4)], q, commas(pr), commas(sprintf("%.2f", q * pr))
    }
    for (k = 51; k < 65; k++) printf "\r\n"
  }
}
function commas(s,   i, n, out) {
  n = index(s, "."); out = substr(s, n)
  for (i = n - 1; i > 0; i -= 3) out = substr(s, (i > 3 ? i - 2 : 1), (i > 3 ? 3 : i)) (out ~ /^\./ ? "" : ",") out
  return out
}' > register.prn

{
  printf 'In\r\n  Flt\tregister.prn -1\r\n  Esc\r\n'
  for ((p = 1; p <= pages; p++)); do
    if ((p > 1)); then printf 'Rpt\r\n\r\nPag\t%d\r\n' "$p"; fi
    printf 'Cmark\t1 56 63 75 \r\n$Pst\t1 7 _right 51 D\r\n\r\n'
  done
  printf 'Fix\r\n  $Num\tU 2 1 4 _bottom\r\n  Esc\r\n'
  printf 'Out\r\n  $Csv\t1 1 _right _bottom trawlex.csv ,\r\n  Esc\r\nXit\r\n'
} > extract.tw

# The same extraction in awk: lines 7-51 of each page, cut at the column
# starts 0, 55, 62, 74.
cat > extract.awk <<'EOF'
BEGIN { split("1 56 63 75", start, " "); start[5] = 89 }
/\f/ { line = 0 }
{
  sub(/\r$/, ""); line++
  if (line < 7 || line > 51) next
  out = ""
  for (c = 1; c <= 4; c++) {
    f = substr($0, start[c], start[c + 1] - start[c]); sub(/^ +/, "", f); sub(/ +$/, "", f)
    if (c >= 2) { gsub(/,/, "", f) } else { f = "\"" f "\"" }
    out = out (c > 1 ? "," : "") f
  }
  printf "%s\r\n", out
}
EOF

best() {  # best wall time in seconds of `runs` runs of "$@"
  local b="" t s e
  for ((r = 0; r < runs; r++)); do
    s=$(date +%s.%N)
    "$@"
    e=$(date +%s.%N)
    t=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.4f", e - s }')
    if [[ -z $b ]] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  echo "$b"
}

run_trawlex() { "$trawlex" @extract.tw </dev/null >/dev/null 2>trawlex.log || echo "trawlex: status $?" >>trawlex.log; }
tt=$(best run_trawlex)
if grep -q 'trawlex:' trawlex.log; then cat trawlex.log >&2; exit 1; fi
rows=$(wc -l < trawlex.csv)

# Numbers as numbers, texts without their quotes: the three must agree.
normal() { awk -F, '{ sub(/\032$/, ""); if ($0 == "") next; for (i = 1; i <= NF; i++) { gsub(/"|\r|\032/, "", $i); if (i >= 2) $i += 0 }; print }' OFS=, "$1"; }

echo "register.prn: $pages pages, $(wc -c < register.prn) bytes; $rows CSV rows"
printf '%-8s %10s %16s\n' program seconds trawlex/program
printf '%-8s %10s %16s\n' trawlex "$tt" 1.00
for awk_name in gawk mawk; do
  if ! command -v "$awk_name" >/dev/null; then
    printf '%-8s %10s\n' "$awk_name" "missing"
    continue
  fi
  run_awk() { "$awk_name" -f extract.awk register.prn > "$awk_name.csv"; }
  ta=$(best run_awk)
  if ! cmp -s <(normal trawlex.csv) <(normal "$awk_name.csv"); then
    echo "$awk_name: its rows differ from the macro's:" >&2
    diff <(normal trawlex.csv) <(normal "$awk_name.csv") | head -5 >&2 || true
  fi
  printf '%-8s %10s %16s\n' "$awk_name" "$ta" "$(awk -v a="$ta" -v t="$tt" 'BEGIN { printf "%.2f", t / a }')"
done
