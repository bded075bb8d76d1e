#!/bin/sh
# Runs fuzz targets for a set time each, seeded from make_seeds, a few at a
# time, and prints each one's final statistics.
# usage: fuzz/run.sh BUILD_DIR SECONDS PARALLEL TARGET...
# A finding is left in BUILD_DIR/fuzz/findings/TARGET/ and fails the run;
# so does a target that ends with an error or executes no input at all.
set -eu

# One target (called back through xargs): its growing corpus first, where
# libFuzzer adds inputs, its seeds second. Tarlo's own messages on standard
# error are dropped (-close_fd_mask=2); libFuzzer's reports still show.
if [ "$1" = "--one" ]; then
    work=$2 seconds=$3 target=$4
    echo "fuzzing $target for $seconds s (log: $work/logs/$target.log)"
    exec "$work/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$work/findings/$target/" \
        "$work/corpus/$target" "$work/seeds/$target" >"$work/logs/$target.log" 2>&1
fi

build=$1 seconds=$2 parallel=$3
shift 3
# Absolute paths: some targets work in directories of their own, and
# libFuzzer writes to the corpus and findings directories as it goes.
work=$(cd "$build" && pwd)/fuzz
rm -rf "$work/seeds"
"$work/make_seeds" "$work/seeds"
mkdir -p "$work/logs"
for target in "$@"; do
    mkdir -p "$work/corpus/$target" "$work/findings/$target"
done

status=0
printf '%s\n' "$@" | xargs -P "$parallel" -n 1 sh "$0" --one "$work" "$seconds" || status=1

for target in "$@"; do
    log=$work/logs/$target.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    printf '%-9s %12s runs  %s\n' "$target" "${runs:-?}" "${cov:-?}"
    if [ "${runs:-0}" -eq 0 ]; then
        echo "  executed nothing: see $log"
        status=1
    fi
    if [ -n "$(ls "$work/findings/$target")" ]; then
        echo "  findings: $(ls "$work/findings/$target" | tr '\n' ' ')"
        status=1
    fi
done
exit $status
