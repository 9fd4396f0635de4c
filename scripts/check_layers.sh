#!/usr/bin/env bash
# The folders of src/ are layers, lowest first; a file may include headers of its own folder
# and of the layers below it, never of one above or of another folder on its own level.
# Usage: check_layers.sh [SRC_DIR] [--counts]. Fails, naming every include that runs the
# wrong way, and a folder the order does not place. With --counts it lists the includes
# between folders as "from->to count" instead.
set -euo pipefail

LAYERS=(platform door "ansi editor" term "chat sysop" app)

src=${1:-src}
mode=${2:-}

level_of() {
  local i
  for i in "${!LAYERS[@]}"; do
    for folder in ${LAYERS[$i]}; do
      if [[ $folder == "$1" ]]; then
        echo "$i"
        return
      fi
    done
  done
  echo -1
}

if [[ $mode == --counts ]]; then
  for dir in "$src"/*/; do
    from=$(basename "$dir")
    { grep -rhoE '^#include "[a-z_]+/' "$dir" || true; } | sed -E 's|#include "||; s|/$||' |
      { grep -vx "$from" || true; } | sort | uniq -c | awk -v from="$from" '{ print from "->" $2 " " $1 }'
  done
  exit 0
fi

status=0
for dir in "$src"/*/; do
  from=$(basename "$dir")
  from_level=$(level_of "$from")
  if [[ $from_level -lt 0 ]]; then
    echo "src/$from is in no layer: add it to LAYERS in $0" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    to=$(sed -E 's|^#include "([a-z_]+)/.*|\1|' <<<"$text")
    [[ $to == "$from" ]] && continue
    to_level=$(level_of "$to")
    if [[ $to_level -lt 0 || $to_level -ge $from_level ]]; then
      echo "$file:$line: $from must not include $to (layers, lowest first: ${LAYERS[*]})" >&2
      status=1
    fi
  done < <(grep -rnE '^#include "[a-z_]+/' "$dir" || true)
done
exit $status
