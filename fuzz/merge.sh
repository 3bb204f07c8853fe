#!/usr/bin/env bash
# Minimises fuzz/corpus/TARGET over what make fuzz found (make fuzz-corpus):
# fuzz/merge.sh BUILD TARGET... Inputs that add no coverage go; every crash,
# timeout or running out of memory found, and every one kept before, stays as
# a regression case (crash-*, timeout-*, oom-*).
set -euo pipefail
build=$(realpath -m "$1")
shift
root=$(cd "$(dirname "$0")/.." && pwd)
for target in "$@"; do
    program="$build/cmake/fuzz/${target}_fuzz"
    committed="$root/fuzz/corpus/$target"
    merged="$build/merged/$target"
    rm -rf "$merged"
    mkdir -p "$merged" "$committed" "$build/corpus/$target" "$build/crashes/$target"
    for regression in "$committed"/crash-* "$committed"/timeout-* "$committed"/oom-* \
        "$build/crashes/$target"/*; do
        [ -f "$regression" ] && cp "$regression" "$merged/"
    done
    "$program" -merge=1 "$merged" "$committed" "$build/corpus/$target" \
        >"$build/logs/$target-merge.log" 2>&1
    rm -rf "$committed"
    mv "$merged" "$committed"
    echo "$target: $(find "$committed" -type f | wc -l) files in fuzz/corpus/$target"
done
