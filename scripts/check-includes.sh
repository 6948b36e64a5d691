#!/usr/bin/env bash
# Checks that the code's folders include only downwards: platform <- engine <- panels <- output
# <- app (tools, tests, bench and fuzz stand above them all). Prints every include of a folder
# above the one that holds it and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
order=(platform engine panels output app)
status=0
for ((i = 0; i < ${#order[@]}; ++i)); do
  above=("${order[@]:i+1}")
  [ ${#above[@]} -gt 0 ] || continue
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(IFS='|'; echo "${above[*]}"))/"
  if hits=$(grep -rnE "$pattern" "${order[i]}" --include='*.h' --include='*.cpp'); then
    printf '%s includes a folder above it:\n%s\n' "${order[i]}/" "$hits"
    status=1
  fi
done
exit $status
