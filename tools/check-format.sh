#!/bin/bash
# Checks that every C++ source and header is formatted as .clang-format says (clang-format 14);
# lists the files that are not. `clang-format-14 -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=$(command -v clang-format-14 || command -v clang-format)
mapfile -t Files < <(find app bench controls platform tests tools -name '*.cpp' -o -name '*.h' | sort)
Bad=()
for F in "${Files[@]}"; do
  "$FORMAT" --dry-run --Werror "$F" >/dev/null 2>&1 || Bad+=("$F")
done
if [ ${#Bad[@]} -gt 0 ]; then
  echo "Not formatted as .clang-format says (${#Bad[@]} of ${#Files[@]} files):"
  printf '  %s\n' "${Bad[@]}"
  exit 1
fi
echo "All ${#Files[@]} sources formatted."
