#!/usr/bin/env bash
# Times whole tarlo commands against the standard tools on the same files,
# side by side in one run, and measures peak memory.
#
#   bench/compare.sh [BUILD_DIR]      (default: build-bench; needs tarlo and bench/bench_corpus)
#
# Settings from the environment:
#   BENCH_SIZE_MB   size of the corpus file (default 32)
#   BENCH_ROUNDS    hyperfine runs of each pair; the ratio is the median over them (default 3)
#   BENCH_RUNS      timed runs of each command per round (default 5)
#   BENCH_BIG       the memory check repeats on a corpus this many times larger (default 4)
#   BENCH_RECORDS   records in the archive for the listing (default 20000)
#   BENCH_TMP       where the scratch directory goes (default $TMPDIR or /tmp)
# Needs hyperfine, compress (ncompress), gzip, uncompress and GNU time (/usr/bin/time).
set -euo pipefail

build_dir=$(cd "${1:-build-bench}" && pwd)
tarlo=$build_dir/tarlo
corpus_tool=$build_dir/bench/bench_corpus
size_mb=${BENCH_SIZE_MB:-32}
rounds=${BENCH_ROUNDS:-3}
runs=${BENCH_RUNS:-5}
big=${BENCH_BIG:-4}
records=${BENCH_RECORDS:-20000}

for tool in hyperfine compress gzip uncompress /usr/bin/time "$tarlo" "$corpus_tool"; do
    if ! command -v "$tool" >/dev/null; then
        echo "compare.sh: $tool is missing (apt-get install hyperfine ncompress gzip time; build with TARLO_BUILD_BENCH=ON)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/tarlo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out
export TARLOOPT=nonverbose,noninteractive

echo "tarlo benchmark: $(uname -m), $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "scratch directory: $work"
echo "corpus: ${size_mb} MB of text-like and binary-like members; $rounds rounds of $runs runs"
echo

# The corpus and the archives and streams made from it. Every archive is
# checked once: extracting it must give the corpus back.
bytes=$((size_mb * 1000 * 1000))
"$corpus_tool" collection "$bytes" 1 data
compress -b16 -c data >data.Z
"$tarlo" ac5 m5.shk data >/dev/null
"$tarlo" ac2 l1.shk data >/dev/null
"$tarlo" ac0 st.shk data >/dev/null
for archive in m5 l1 st; do
    (cd out && rm -f data && "$tarlo" x "../$archive.shk" >/dev/null 2>&1)
    cmp -s data out/data || { echo "compare.sh: $archive.shk does not extract to the corpus" >&2; exit 1; }
done
rm -f out/data
printf 'sizes: corpus %d, compress -b16 %d, method 5 archive %d, LZW/1 archive %d\n\n' \
    "$(stat -c %s data)" "$(stat -c %s data.Z)" "$(stat -c %s m5.shk)" "$(stat -c %s l1.shk)"

# An 800 KB ProDOS volume of 133 files in 22 folders, in an archive as
# GS/ShrinkIt stores a disk (LZW/1): x --files must give its files back.
"$corpus_tool" volume volume.po
TARLOOPT=nonverbose,noninteractive,image=po "$tarlo" adc2 volume.shk volume.po >/dev/null
(cd out && rm -rf volume && "$tarlo" --files x ../volume.shk >/dev/null 2>&1)
volume_files=$(find out/volume -type f | wc -l)
[[ $volume_files == 133 ]] || { echo "compare.sh: x --files of volume.shk wrote $volume_files files, not 133" >&2; exit 1; }
rm -rf out/volume

# An archive of many small records for the listing, added a few thousand at a time.
mkdir members
"$corpus_tool" members members "$records" 300
(cd members && printf '%s\n' M* | xargs "$tarlo" ac0 ../many.shk >/dev/null)

# median FILE COLUMN: the median of the seconds in hyperfine's CSV export.
median_of_csv() { awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"; }

results=()
# compare LABEL TARGET DIR PREPARE_TARLO TARLO_CMD PREPARE_REF REF_CMD
# Runs the pair in BENCH_ROUNDS hyperfine runs, both commands in each, in DIR;
# takes the ratio of the medians in each round, then the median of those
# ratios. Commands run without a shell (their output goes to /dev/null)
# unless they need one for a redirection.
compare() {
    local label=$1 target=$2 dir=$3 prep_a=$4 cmd_a=$5 prep_b=$6 cmd_b=$7
    local shell=(--shell=none)
    [[ $cmd_a$cmd_b == *'>'* ]] && shell=()
    local ratios=() times_a=() times_b=()
    for ((round = 1; round <= rounds; round++)); do
        # hyperfine's warnings go to a log; its errors are shown.
        if ! (cd "$dir" && hyperfine "${shell[@]}" --style none --warmup 1 --runs "$runs" \
            --export-csv "$work/round.csv" --prepare "$prep_a" "$cmd_a" --prepare "$prep_b" "$cmd_b") \
            2>>"$work/hyperfine.log"; then
            tail -n 20 "$work/hyperfine.log" >&2
            exit 1
        fi
        local a b
        a=$(median_of_csv "$work/round.csv" 1)
        b=$(median_of_csv "$work/round.csv" 2)
        times_a+=("$a")
        times_b+=("$b")
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
    done
    local ratio ta tb
    ratio=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    ta=$(printf '%s\n' "${times_a[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f", 1000 * v[int((NR + 1) / 2)] }')
    tb=$(printf '%s\n' "${times_b[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f", 1000 * v[int((NR + 1) / 2)] }')
    local verdict="-"
    if [[ $target != - ]]; then
        verdict=$(awk -v r="$ratio" -v t="$target" 'BEGIN { print (r <= t) ? "met" : "MISSED" }')
    fi
    results+=("$(printf '%-44s %9s %9s %7s %7s  %s' "$label" "$ta" "$tb" "$ratio" "$target" "$verdict")")
    echo "${results[-1]}   (rounds: ${ratios[*]})"
}

echo "Whole commands: median milliseconds of tarlo and of the reference, median ratio of the rounds"
printf '%-44s %9s %9s %7s %7s  %s\n' "comparison" "tarlo ms" "ref ms" "ratio" "target" "verdict"
compare "add method 5 / compress -b16" 0.6 . \
    "rm -f new.shk" "$tarlo ac5 new.shk data" "rm -f new.Z" "compress -b16 -c data > new.Z"
compare "extract method 5 / uncompress" 0.4 out \
    "rm -f data" "$tarlo x ../m5.shk" "rm -f data" "uncompress -c ../data.Z > data"
compare "extract method 5 / compress -d" - out \
    "rm -f data" "$tarlo x ../m5.shk" "rm -f data" "compress -d -c ../data.Z > data"
compare "add LZW/1 / compress -b16" 0.45 . \
    "rm -f new.shk" "$tarlo ac2 new.shk data" "rm -f new.Z" "compress -b16 -c data > new.Z"
compare "extract LZW/1 / gzip -d of the .Z" 0.5 out \
    "rm -f data" "$tarlo x ../l1.shk" "rm -f data" "gzip -d -c ../data.Z > data"
compare "extract stored / cp" 1.1 out \
    "rm -f data" "$tarlo x ../st.shk" "rm -f data" "cp ../data data"
# The integrity test expands every thread, into nowhere, with the decoders of
# extraction: it is timed against printing the same archive, which hyperfine
# sends to /dev/null (the closest to extracting to /dev/null), and against
# cat, which only reads it.
compare "test (i) LZW/1 archive / cat" - . \
    "true" "$tarlo i l1.shk" "true" "cat l1.shk"
compare "test (i) / print (p) to /dev/null, LZW/1" 1.1 . \
    "true" "$tarlo i l1.shk" "true" "$tarlo p l1.shk"
compare "test (i) / print (p) to /dev/null, method 5" 1.1 . \
    "true" "$tarlo i m5.shk" "true" "$tarlo p m5.shk"
compare "test (i) / print (p) to /dev/null, stored" 1.1 . \
    "true" "$tarlo i st.shk" "true" "$tarlo p st.shk"
# The files of a disk image written one by one, against the image written
# whole: both expand the same LZW/1 record.
compare "x --files 800 KB volume / x of the image" 1.5 out \
    "rm -rf volume" "$tarlo --files x ../volume.shk" "rm -rf volume" "$tarlo x ../volume.shk"
compare "list (t) $records records / cat" 3.0 . \
    "true" "$tarlo t many.shk" "true" "cat many.shk"
compare "list (tv) $records records / cat" 3.0 . \
    "true" "$tarlo tv many.shk" "true" "cat many.shk"

# Peak memory (maximum resident set, KB) of one run.
peak_kb() { /usr/bin/time -f %M -o "$work/time.txt" "$@" >/dev/null 2>&1; cat "$work/time.txt"; }

echo
echo "Peak memory (maximum resident set size, MB; target: below 8 whatever the size)"
printf '%-28s %10s %10s\n' "command" "${size_mb} MB" "$((size_mb * big)) MB"
declare -A peak
for size in small large; do
    if [[ $size == large ]]; then
        "$corpus_tool" collection $((bytes * big)) 2 data
    fi
    rm -f m5.shk l1.shk st.shk
    peak[$size,"a (method 5)"]=$(peak_kb "$tarlo" ac5 m5.shk data)
    peak[$size,"a (LZW/1)"]=$(peak_kb "$tarlo" ac2 l1.shk data)
    peak[$size,"a (stored)"]=$(peak_kb "$tarlo" ac0 st.shk data)
    peak[$size,"i"]=$(peak_kb "$tarlo" i l1.shk)
    for archive in m5 l1 st; do
        rm -f out/data
        peak[$size,"x ($archive)"]=$(cd out && peak_kb "$tarlo" x "../$archive.shk")
    done
done
worst=0
for command in "a (method 5)" "a (LZW/1)" "a (stored)" "i" "x (m5)" "x (l1)" "x (st)"; do
    for size in small large; do
        ((peak[$size,$command] > worst)) && worst=${peak[$size,$command]}
    done
    awk -v c="$command" -v s="${peak[small,$command]}" -v l="${peak[large,$command]}" \
        'BEGIN { printf "%-28s %10.1f %10.1f\n", c, s / 1024, l / 1024 }'
done
awk -v w="$worst" 'BEGIN { printf "largest: %.1f MB: %s\n", w / 1024, (w < 8 * 1024) ? "met" : "MISSED" }'

# Listing: memory grows with the records, not with the data.
quarter=$((records / 4))
(cd members && names=(M*) && printf '%s\n' "${names[@]:0:quarter}" | xargs "$tarlo" ac0 ../fewer.shk >/dev/null)
awk -v a="$(peak_kb "$tarlo" v fewer.shk)" -v b="$(peak_kb "$tarlo" v many.shk)" -v n="$quarter" -v m="$records" \
    'BEGIN { printf "list (v): %.1f MB for %d records, %.1f MB for %d records (%.0f bytes a record)\n",
             a / 1024, n, b / 1024, m, (b - a) * 1024 / (m - n) }'

echo
outliers=$(grep -c "outliers were detected" "$work/hyperfine.log" || true)
echo "Summary (load average now $(cut -d' ' -f1-3 /proc/loadavg); hyperfine saw statistical outliers in $outliers of the rounds)"
printf '%-44s %9s %9s %7s %7s  %s\n' "comparison" "tarlo ms" "ref ms" "ratio" "target" "verdict"
printf '%s\n' "${results[@]}"
