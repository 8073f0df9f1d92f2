#!/usr/bin/env bash
# Checks that the program's folders include one another only downwards.
#
# The layers, bottom to top (ARCHITECTURE.md says what each owns). A folder
# may include its own headers and those of the folders of lower layers; two
# folders of one layer (storage, screen and help) may not include each
# other. So the folder graph has no cycle. tests/, bench/ and tools/ sit above
# everything and are not checked; the program itself never includes them.
#
# Prints every include that breaks the order and the folder graph, and fails
# (status 1) on any break, on an include of a folder that is not a layer, and
# on a source file in a folder that is not a layer.
#
#   tools/check_layers.sh [source-dir]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(
  "core"
  "support"
  "storage screen help"
  "ui"
  "area"
  "report"
  "paste"
  "ops"
  "formats"
  "macro"
  "app"
)

declare -A level
for i in "${!layers[@]}"; do
  for dir in ${layers[$i]}; do level[$dir]=$i; done
done

status=0
declare -A edges
for src in $(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find . -name '*.[ch]pp' -printf '%P\n'); do
  dir=${src%%/*}
  case "$dir" in tests | bench | tools) continue ;; esac
  if [[ -z "${level[$dir]+set}" ]]; then
    echo "check_layers: $src: folder $dir is not a layer"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    to=${target%%/*}
    if [[ -z "${level[$to]+set}" ]]; then
      echo "check_layers: $src:$line includes $target: $to is not a layer"
      status=1
    elif [[ "$to" != "$dir" ]]; then
      edges["$dir -> $to"]=1
      if ((level[$to] >= level[$dir])); then
        echo "check_layers: $src:$line includes $target: $to is not below $dir"
        status=1
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' "$src" |
    sed 's/^\([0-9]*\):.*"\([^"]*\)".*/\1:\2/' || true)
done

echo "folder graph (an edge means: includes headers of):"
for e in "${!edges[@]}"; do echo "  $e"; done | sort
if ((status != 0)); then
  echo "check_layers: the folders break the layer order"
fi
exit $status
