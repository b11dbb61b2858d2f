#!/bin/bash
# Runs every fuzz target of a fuzz build for a bounded time and fails on any finding.
# Usage: fuzz/run.sh <build-fuzz-dir> <seconds per target>
# For each program fuzz_<name> in the build folder, seeds_<name> (when built) first writes the
# seed corpus; findings (crash-*, leak-*, timeout-*, oom-*) are kept in <build>/fuzz-out/<name>/.
set -u
build=${1:?usage: fuzz/run.sh <build-fuzz-dir> <seconds>}
seconds=${2:?usage: fuzz/run.sh <build-fuzz-dir> <seconds>}
build=$(cd "$build" && pwd) || exit 2

shopt -s nullglob
targets=("$build"/fuzz_*)
ran=0
failed=0
for program in "${targets[@]}"; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=${program##*/fuzz_}
    work="$build/fuzz-out/$name"
    corpus="$work/corpus"
    rm -rf "$work"
    mkdir -p "$corpus"
    if [ -x "$build/seeds_$name" ]; then
        if ! "$build/seeds_$name" "$corpus"; then
            echo "fuzz $name: seeds_$name failed"
            failed=$((failed + 1))
            continue
        fi
    fi
    echo "fuzz $name: ${seconds}s, $(ls "$corpus" | wc -l) seed(s)"
    # -max_total_time bounds the run; -timeout and -rss_limit_mb turn hangs and runaway memory
    # into findings.
    (cd "$work" && "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/" "$corpus" >"$work/log.txt" 2>&1)
    status=$?
    findings=("$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*)
    if [ $status -ne 0 ] || [ ${#findings[@]} -gt 0 ]; then
        echo "fuzz $name: FAILED (exit $status)"
        tail -n 60 "$work/log.txt"
        for f in "${findings[@]}"; do echo "finding: $f"; done
        failed=$((failed + 1))
    else
        grep -E "stat::number_of_executed_units" "$work/log.txt" | sed "s/^/fuzz $name: /"
        echo "fuzz $name: ok"
    fi
    ran=$((ran + 1))
done

if [ $ran -eq 0 ] && [ $failed -eq 0 ]; then
    echo "fuzz: no fuzz_* program in $build"
    exit 1
fi
echo "fuzz: $ran target(s) run, $failed failed"
[ $failed -eq 0 ]
