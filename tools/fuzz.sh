#!/usr/bin/env bash
# Fuzzes every fuzz target of the sanitizer build (tests/fuzz/, the
# "sanitize" preset) one after the other, each from its seed corpus
# (tests/fuzz/corpus/<name>/) and a working corpus that grows from run to
# run (<build>/fuzz-corpus/<name>/). Fails on the first finding: a crash, a
# sanitizer report, a leak, a time-out (10 s for one input) or a broken
# check of the target; the input that caused it is left in
# <build>/fuzz-findings/ and its path printed. Reproduce it with
#   <build>/fuzz/fuzz_<name> <build>/fuzz-findings/crash-...
#
#   tools/fuzz.sh                 every target for 5 minutes
#   tools/fuzz.sh --each 3600     every target for an hour
#   tools/fuzz.sh --total 60      a minute in all, shared out (CI)
#   tools/fuzz.sh --each 600 csv  the named targets only
#   --build DIR                   another build tree (default build-sanitize)
#
# Builds the targets first (cmake --preset sanitize when the tree is not
# configured yet).
set -euo pipefail
cd "$(dirname "$0")/.."

each=300
total=""
build=build-sanitize
names=()
while (($#)); do
  case $1 in
    --each) each=$2; shift 2 ;;
    --total) total=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "tools/fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
  esac
done

if ((${#names[@]} == 0)); then
  for dir in tests/fuzz/corpus/*/; do names+=("$(basename "$dir")"); done
fi
if [ -n "$total" ]; then
  each=$((total / ${#names[@]}))
  ((each >= 5)) || each=5
fi

[ -f "$build/CMakeCache.txt" ] || cmake --preset sanitize >/dev/null
targets=()
for name in "${names[@]}"; do targets+=("fuzz_$name"); done
cmake --build "$build" --target "${targets[@]}" >/dev/null

findings="$build/fuzz-findings"
mkdir -p "$findings"
for name in "${names[@]}"; do
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  log="$build/fuzz-$name.log"
  echo "tools/fuzz.sh: fuzz_$name for ${each}s"
  # Long inputs from the start: a reader's faults lie beyond 2000-byte lines.
  if ! "$build/fuzz/fuzz_$name" -max_total_time="$each" -timeout=10 -rss_limit_mb=4096 \
    -max_len=65536 -len_control=10 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "tools/fuzz.sh: fuzz_$name found a fault; the input is in $findings/:" >&2
    ls -t "$findings" | head -n 3 | sed "s|^|  $findings/|" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$log" | sed "s/^/  /"
done
echo "tools/fuzz.sh: no finding"
