#!/usr/bin/env bash
# Fails, naming the files and lines, when clang-format (.clang-format) would
# change a tracked C++ file. Run from anywhere in the checkout:
#   tools/check-format.sh [CLANG_FORMAT]
# Exits 77 outside a git checkout, where there is no list of tracked files.
set -euo pipefail
clang_format="${1:-clang-format}"
cd "$(dirname "$0")/.."
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ]; then
    echo "check-format: $(pwd) is not a git checkout; nothing checked" >&2
    exit 77
fi
files=()
while IFS= read -r -d '' file; do
    [ -e "$file" ] && files+=("$file")  # not one deleted but not yet committed
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format: git lists no C++ files" >&2
    exit 1
fi
"$clang_format" --dry-run --Werror "${files[@]}"
echo "check-format: ${#files[@]} files as clang-format leaves them"
