#!/bin/bash
# Runs every fuzz target of a fuzz build for a bounded time and fails on any finding.
# Usage: fuzz/run.sh <build-fuzz-dir> <seconds per target> [targets at once]
# Targets run several at once (default: half the cores, at most the number of targets), so the
# whole run takes about ceil(targets / at once) x seconds. For each program fuzz_<name> in the
# build folder, seeds_<name> (when built) first writes the seed corpus and the kept inputs of
# fuzz/regressions/<name>/ join it; findings (crash-*, leak-*, timeout-*, oom-*) are kept in
# <build>/fuzz-out/<name>/. Keep a finding, once mended, in fuzz/regressions/<name>/: the test
# suite replays that folder.
set -u
build=${1:?usage: fuzz/run.sh <build-fuzz-dir> <seconds> [targets at once]}
seconds=${2:?usage: fuzz/run.sh <build-fuzz-dir> <seconds> [targets at once]}
build=$(cd "$build" && pwd) || exit 2
regressions=$(cd "$(dirname "$0")" && pwd)/regressions

shopt -s nullglob
targets=()
for program in "$build"/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] && targets+=("$program")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz: no fuzz_* program in $build"
    exit 1
fi
cores=$(nproc)
parallel=${3:-$(( cores / 2 > 0 ? cores / 2 : 1 ))}
[ "$parallel" -gt ${#targets[@]} ] && parallel=${#targets[@]}
rounds=$(( (${#targets[@]} + parallel - 1) / parallel ))
echo "fuzz: ${#targets[@]} target(s), ${seconds}s each, $parallel at once (about $(( rounds * seconds ))s)"

# One target: seeds, kept inputs, the bounded run; "ok" or "failed" in its status file.
fuzz_one() {
    local program=$1 name=${1##*/fuzz_}
    local work="$build/fuzz-out/$name"
    local corpus="$work/corpus"
    rm -rf "$work"
    mkdir -p "$corpus"
    if [ -x "$build/seeds_$name" ] && ! "$build/seeds_$name" "$corpus" >"$work/seeds.txt" 2>&1; then
        echo "seeds_$name failed" >"$work/log.txt"
        echo failed >"$work/status"
        return
    fi
    [ -d "$regressions/$name" ] && cp "$regressions/$name"/* "$corpus"/ 2>/dev/null
    # -max_total_time bounds the run; -timeout and -rss_limit_mb turn hangs and runaway memory
    # into findings.
    (cd "$work" && "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/" "$corpus" >"$work/log.txt" 2>&1)
    local status=$?
    local findings=("$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*)
    if [ $status -ne 0 ] || [ ${#findings[@]} -gt 0 ]; then
        echo "failed (exit $status)" >"$work/status"
    else
        echo ok >"$work/status"
    fi
}

for program in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n; done
    fuzz_one "$program" &
done
wait

failed=0
for program in "${targets[@]}"; do
    name=${program##*/fuzz_}
    work="$build/fuzz-out/$name"
    status=$(cat "$work/status" 2>/dev/null || echo "failed (no status)")
    seeds=$(ls "$work/corpus" 2>/dev/null | wc -l)
    if [ "$status" = ok ]; then
        grep -E "stat::number_of_executed_units" "$work/log.txt" | sed "s/^/fuzz $name: /"
        echo "fuzz $name: ok (corpus $seeds)"
    else
        echo "fuzz $name: FAILED: $status"
        tail -n 60 "$work/log.txt"
        for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
            echo "finding: $f"
        done
        failed=$((failed + 1))
    fi
done
echo "fuzz: ${#targets[@]} target(s) run, $failed failed"
[ $failed -eq 0 ]
