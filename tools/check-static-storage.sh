#!/usr/bin/env bash
# Checks that the core (src/base, src/host, src/nufx, src/codec) keeps no
# writable static storage, so that it may run in many threads at once and
# be called by another program: every .bss, .data and thread-local symbol of
# its objects in a Release build is listed, and any but the allowed ones
# fails the check.
#
#   tools/check-static-storage.sh [BUILD_DIR]   (default: build; a Release build of tarlolib)
#
# Allowed:
# - the signal clean-up table (src/host/signal_table.cpp), which a signal
#   handler must reach without an argument;
# - the atomic temporary-name counter (src/host/temp_name.cpp).
# Ignored, since the compiler makes them and no code of ours writes them:
# - DW.ref.__gxx_personality_v0, the weak hidden pointer to the C++
#   personality routine that every object with exception tables carries in
#   .data.rel.local so that the unwinder finds it;
# - section symbols, which name a section and hold nothing themselves.
# Read-only data (.rodata, and .data.rel.ro, which is read-only once
# relocated: vtables, tables of pointers) is never counted.
set -euo pipefail

build_dir=${1:-build}
objects_dir=$build_dir/CMakeFiles/tarlolib.dir/src
if [[ ! -d $objects_dir ]]; then
    echo "check-static-storage: no objects in $objects_dir (build tarlolib first)" >&2
    exit 2
fi

allowed() {
    local object=$1 symbol=$2
    case $object in
        host/signal_table.cpp.o) return 0 ;;
        host/temp_name.cpp.o) [[ $symbol == *TempNameCounter* ]] && return 0 ;;
    esac
    return 1
}

failures=0
objects_with_statics=0
for layer in base host nufx codec; do
    for path in "$objects_dir/$layer"/*.o; do
        [[ -e $path ]] || continue
        object=${path#"$objects_dir/"}
        found=0
        # objdump -t: address, flags, section, size, name. Section symbols
        # carry the flag d; data objects are O.
        while read -r section name; do
            [[ $name == *DW.ref.__gxx_personality_v0 ]] && continue
            symbol=$(c++filt "$name")
            if allowed "$object" "$symbol"; then
                echo "allowed   $object: $symbol ($section)"
                continue
            fi
            echo "WRITABLE  $object: $symbol ($section)"
            found=1
        done < <(objdump -t "$path" |
                 awk '$3 == "O" && $4 ~ /^\.(bss|data|tbss|tdata)($|\.)/ && $4 !~ /^\.data\.rel\.ro/ { print $4, $NF }')
        if ((found)); then
            failures=$((failures + 1))
        fi
        if ((found)) || objdump -t "$path" | awk '$3 == "O" && $4 ~ /^\.(bss|data|tbss|tdata)($|\.)/ && $4 !~ /^\.data\.rel\.ro/ && $NF !~ /DW\.ref/' | grep -q .; then
            objects_with_statics=$((objects_with_statics + 1))
        fi
    done
done

echo "check-static-storage: $objects_with_statics objects with writable statics, $failures not allowed"
((failures == 0))
