#!/usr/bin/env bash
# Checks that the core (src/base, src/host, src/nufx, src/codec, src/volume,
# src/export) and the C API (src/api) keep no writable static storage, so
# that they may run in many threads at once and be called by another
# program: every .bss, .data and thread-local symbol of their objects in a
# Release build is listed, and any but the allowed ones fails the check.
#
#   tools/check-static-storage.sh [BUILD_DIR]   (default: build; a Release build of tarlocore and tarloapi)
#
# Allowed:
# - the signal clean-up table (src/host/cleanup.cpp, which holds nothing
#   else that is writable), which a signal handler must reach without an
#   argument;
# - the atomic temporary-name counter (src/host/temp_name.cpp).
# Ignored, since the compiler makes them and no code of ours writes them:
# - DW.ref.__gxx_personality_v0, the weak hidden pointer to the C++
#   personality routine that every object with exception tables carries in
#   .data.rel.local so that the unwinder finds it, and DW.ref._ZTI..., the
#   same kind of pointer to the type of each exception a catch names;
# - section symbols, which name a section and hold nothing themselves.
# Read-only data (.rodata, and .data.rel.ro, which is read-only once
# relocated: vtables, tables of pointers) is never counted.
set -euo pipefail

build_dir=${1:-build}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
objects_dirs=("$build_dir/CMakeFiles/tarlocore.dir/src" "$build_dir/CMakeFiles/tarloapi.dir/src")
for objects_dir in "${objects_dirs[@]}"; do
    if [[ ! -d $objects_dir ]]; then
        echo "check-static-storage: no objects in $objects_dir (build tarlocore and tarloapi first)" >&2
        exit 2
    fi
done

allowed() {
    local object=$1 symbol=$2
    case $object in
        host/cleanup.cpp.o) return 0 ;;
        host/temp_name.cpp.o) [[ $symbol == *TempNameCounter* ]] && return 0 ;;
    esac
    return 1
}

# The data objects of an object file in writable sections, as "section name".
# objdump -t prints address, flags, section, size and name; data objects
# carry the flag O, section symbols d.
writable_symbols() {
    objdump -t "$1" |
        awk '$3 == "O" && $4 ~ /^\.(bss|data|tbss|tdata)($|\.)/ && $4 !~ /^\.data\.rel\.ro/ { print $4, $NF }' |
        grep -Ev 'DW\.ref\.(__gxx_personality_v0|_ZTI[[:alnum:]_]+)$' || true
}

failures=0
objects_with_statics=0
for path in "$build_dir"/CMakeFiles/tarlo{core,api}.dir/src/{base,host,nufx,codec,volume,export,api}/*.o; do
    [[ -e $path ]] || continue
    object=${path#*.dir/src/}
    # An object left behind by a source file since removed is no part of the build.
    [[ -e $source_dir/src/${object%.o} ]] || continue
    symbols=$(writable_symbols "$path")
    [[ -n $symbols ]] || continue
    objects_with_statics=$((objects_with_statics + 1))
    refused=0
    while read -r section name; do
        symbol=$(c++filt "$name")
        if allowed "$object" "$symbol"; then
            echo "allowed   $object: $symbol ($section)"
        else
            echo "WRITABLE  $object: $symbol ($section)"
            refused=1
        fi
    done <<<"$symbols"
    failures=$((failures + refused))
done

echo "check-static-storage: $objects_with_statics objects with writable statics, $failures with statics not allowed"
((failures == 0))
