#!/usr/bin/env bash
# Runs libFuzzer targets (make fuzz): fuzz/run.sh BUILD SECONDS JOBS TARGET...
# Each TARGET runs for SECONDS on JOBS processes (-fork), seeded by
# fuzz/corpus/TARGET; new inputs go to BUILD/corpus/TARGET, crashes, timeouts
# and running out of memory to BUILD/crashes/TARGET, the output to
# BUILD/logs/TARGET.log. Prints each target's figures; fails on any find.
set -euo pipefail
build=$(realpath -m "$1")
seconds=$2
jobs=$3
shift 3
root=$(cd "$(dirname "$0")/.." && pwd)
found=0
for target in "$@"; do
    program="$build/cmake/fuzz/${target}_fuzz"
    corpus="$build/corpus/$target"
    crashes="$build/crashes/$target"
    log="$build/logs/$target.log"
    mkdir -p "$corpus" "$crashes" "$build/logs"
    echo "fuzzing $target for ${seconds}s on $jobs processes (log: $log)"
    # Crashes do not end the run, so that one run finds all it can.
    "$program" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=10 -artifact_prefix="$crashes/" \
        "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || true
    stats=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
    executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$stats")
    coverage=$(sed -E 's/.* cov: ([0-9]+) .*/\1/' <<<"$stats")
    inputs=$(sed -E 's/.* corp: ([0-9]+) .*/\1/' <<<"$stats")
    finds=$(find "$crashes" -type f | wc -l)
    echo "$target: ${executions:-0} executions, coverage ${coverage:-?} edges," \
        "corpus ${inputs:-?} inputs, $finds finds"
    if [ "$finds" -gt 0 ]; then
        find "$crashes" -type f | sed 's/^/  /'
        found=1
    fi
done
exit $found
