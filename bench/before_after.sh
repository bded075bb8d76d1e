#!/usr/bin/env bash
# Compares the codec throughputs of two or more builds, run in turn so that
# other work on the machine weighs on each alike: every round runs each
# build's bench_codecs once, in an order that turns from round to round.
#
#   bench/before_after.sh BENCH_CODECS...    (e.g. an older build's and build-bench/bench/bench_codecs)
#
# Settings from the environment:
#   BENCH_FILTER   the benchmarks (default: the packers, BM_pack_collection,
#                  BM_pak_SHK and BM_u_compress)
#   BENCH_ROUNDS   rounds (default 5)
#   BENCH_MIN_TIME seconds each benchmark runs in a round (default 0.5)
# Prints, for each benchmark and build, the median MB/s over the rounds
# (10^6 bytes of uncompressed data a CPU second), the lowest and highest,
# and the median's change against the first build.
set -euo pipefail

if (($# < 2)); then
    echo "usage: bench/before_after.sh BENCH_CODECS BENCH_CODECS..." >&2
    exit 2
fi
filter=${BENCH_FILTER:-'BM_pack_collection|BM_pak_SHK|BM_u_compress'}
rounds=${BENCH_ROUNDS:-5}
min_time=${BENCH_MIN_TIME:-0.5}
for binary in "$@"; do
    [[ -x $binary ]] || { echo "before_after.sh: $binary is not a program" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarlo-before-after.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "load average $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds"
binaries=("$@")
count=$#
for ((round = 0; round < rounds; round++)); do
    for ((turn = 0; turn < count; turn++)); do
        index=$(((turn + round) % count))
        binary=${binaries[index]}
        # The column of MB/s is found by its heading; names are quoted.
        "$binary" --benchmark_filter="$filter" --benchmark_min_time="$min_time" --benchmark_format=csv 2>/dev/null |
            awk -F, -v build="$index" '
                NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"MB/s\"") column = i; next }
                { gsub(/"/, "", $1); print $1, build, $column }' >>"$work/rates"
    done
done

awk -v count="$count" '
    { rates[$1, $2] = rates[$1, $2] " " $3; if (!($1 in seen)) { seen[$1] = 1; order[++names] = $1 } }
    function median(list,    values, n, i, j, t) {
        n = split(list, values, " ")
        for (i = 2; i <= n; i++) for (j = i; j > 1 && values[j - 1] + 0 > values[j] + 0; j--) {
            t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
        }
        low = values[1]; high = values[n]
        return (n % 2) ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
    }
    END {
        printf "%-32s %5s %8s %17s %8s\n", "benchmark", "build", "MB/s", "lowest-highest", "change"
        for (k = 1; k <= names; k++) {
            for (b = 0; b < count; b++) {
                m = median(rates[order[k], b])
                if (b == 0) first = m
                change = (b == 0) ? "" : sprintf("%+.1f%%", 100 * (m - first) / first)
                printf "%-32s %5d %8.1f %8.1f-%-8.1f %8s\n", order[k], b + 1, m, low, high, change
            }
        }
    }' "$work/rates"
