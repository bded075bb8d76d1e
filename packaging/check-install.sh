#!/usr/bin/env bash
# Checks installation from a configured build directory: `make install`
# into a DESTDIR (the program, libtarlo, its header, tarlo.pc, the CMake
# package and the manual pages; examples/list.c built against that tree
# with pkg-config and with find_package(Tarlo)) and `make uninstall`; then
# the Debian packages libtarlo1, libtarlo-dev and tarlo: lintian, dpkg -i,
# the program and its page, the library's exported symbols, the example
# built against the installed files (dynamically, statically and with
# CMake) and the dependency its shlibs file gives, and dpkg -r.
# usage: packaging/check-install.sh [BUILD_DIR]   (as root, for dpkg)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() { echo "check-install: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
libdir=usr/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[ -n "$version" ] && [ "$libdir" != usr/ ] || fail "$build is not a configured build directory"
work=$(mktemp -d)
stage=$work/stage
trap 'rm -rf "$work"' EXIT

# Every symbol the library defines is the API's, and every function the
# header declares is there.
check_symbols() {
    local symbols declared
    symbols=$(nm -D --defined-only "$1" | awk '{ print $NF }')
    [ -n "$symbols" ] || fail "$1 exports nothing"
    if grep -v '^tarlo_' <<<"$symbols"; then fail "$1 exports the symbols above, which are not the API's"; fi
    declared=$(grep -o '\btarlo_[a-z_]*(' include/tarlo/tarlo.h | tr -d '(' | sort -u)
    for name in $declared; do
        grep -qx "$name" <<<"$symbols" || fail "$1 does not export $name"
    done
}

# examples/list.c built as an outside program would be, run on the sample:
# it lists the entries and extracts the first one's data fork.
check_example() {
    local program=$1
    shift
    cc -std=c99 -Wall -Wextra -Werror -o "$program" examples/list.c "$@"
    run_example "$program"
}
run_example() {
    local listing
    listing=$("$1" examples/sample.shk) || fail "$1 could not list the sample"
    grep -q "^libtarlo $version: " <<<"$listing" || fail "$1 did not list the sample: $listing"
    "$1" examples/sample.shk 0 "$work/entry0" || fail "$1 could not extract the sample's first entry"
    [ -s "$work/entry0" ] || fail "$1 extracted nothing"
}

# A CMake project that uses find_package(Tarlo) and Tarlo::tarlo.
check_cmake_consumer() {
    local prefix=$1 dir=$work/consumer
    rm -rf "$dir"
    mkdir -p "$dir"
    cp examples/list.c "$dir"
    cat >"$dir/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(consumer C)
find_package(Tarlo $version REQUIRED)
add_executable(list list.c)
target_link_libraries(list PRIVATE Tarlo::tarlo)
EOF
    cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" \
        >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package(Tarlo) failed below $prefix"; }
    cmake --build "$dir/build" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "the CMake consumer did not build"; }
    run_example "$dir/build/list"
}

# make install / make uninstall below a DESTDIR.
make --no-print-directory install BUILD_DIR="$build" DESTDIR="$stage" PREFIX=/usr
expected="usr/bin/tarlo
usr/include/tarlo/tarlo.h
$libdir/cmake/Tarlo/TarloConfig.cmake
$libdir/cmake/Tarlo/TarloConfigVersion.cmake
$libdir/cmake/Tarlo/TarloTargets-release.cmake
$libdir/cmake/Tarlo/TarloTargets.cmake
$libdir/libtarlo.a
$libdir/libtarlo.so
$libdir/libtarlo.so.1
$libdir/libtarlo.so.$version
$libdir/pkgconfig/tarlo.pc
usr/share/man/man1/tarlo.1
usr/share/man/man3/tarlo.3"
installed=$(cd "$stage" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fail "make install installed other files than expected:$(diff <(LC_ALL=C sort <<<"$expected") - <<<"$installed")"
[ "$(readlink "$stage/$libdir/libtarlo.so.1")" = "libtarlo.so.$version" ] || fail "libtarlo.so.1 links elsewhere"
"$stage/usr/bin/tarlo" tv examples/sample.shk >/dev/null
check_symbols "$stage/$libdir/libtarlo.so.1"
# pkg-config sees the tree as it will be installed, the stage as its root.
flags=$(PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_LIBDIR="$stage/$libdir/pkgconfig" pkg-config --cflags --libs tarlo) ||
    fail "pkg-config finds no tarlo below $stage"
grep -q -- "-I$stage/usr/include .*-L$stage/$libdir " <<<"$flags" || fail "pkg-config gives $flags"
# shellcheck disable=SC2086
LD_LIBRARY_PATH="$stage/$libdir" check_example "$work/list-staged" $flags
LD_LIBRARY_PATH="$stage/$libdir" check_cmake_consumer "$stage/usr"
make --no-print-directory uninstall BUILD_DIR="$build" DESTDIR="$stage"
[ -z "$(find "$stage" ! -type d)" ] || fail "make uninstall left files behind"
echo "check-install: make install below DESTDIR works (the example builds with pkg-config and CMake)," \
    "and make uninstall"

# The Debian packages.
make --no-print-directory package BUILD_DIR="$build"
debs=()
for name in libtarlo1 libtarlo-dev tarlo; do
    deb=$build/${name}_${version}-1_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || fail "no package $deb"
    debs+=("$deb")
    # The listing is taken whole first: grep -q stops reading at its match,
    # and under pipefail the writer's broken pipe would fail the check.
    contents=$(dpkg-deb -c "$deb")
    for file in copyright changelog.Debian.gz; do
        grep -q " \./usr/share/doc/$name/$file\$" <<<"$contents" || fail "$name lacks /usr/share/doc/$name/$file"
    done
done
grep -q ' \./usr/share/man/man1/tarlo\.1\.gz$' <<<"$(dpkg-deb -c "${debs[2]}")" || fail "tarlo lacks its manual page"
grep -q ' \./usr/share/man/man3/tarlo\.3\.gz$' <<<"$(dpkg-deb -c "${debs[1]}")" || fail "libtarlo-dev lacks tarlo.3"
[ "$(dpkg-deb -f "${debs[1]}" Depends)" = "libtarlo1 (= $version-1), libpng-dev" ] ||
    fail "libtarlo-dev does not depend on libtarlo1 $version-1 and libpng-dev"
grep -q 'libpng16-16' <<<"$(dpkg-deb -f "${debs[0]}" Depends)" || fail "libtarlo1 does not depend on libpng16-16"
grep -q "^libtarlo 1 libtarlo1 " <<<"$(dpkg-deb -I "${debs[0]}" shlibs)" || fail "libtarlo1 has no shlibs file"

# lintian: no error and no warning (information tags may stay).
lintian_out=$(lintian "${debs[@]}" 2>/dev/null) || true
if grep -E '^(E|W): ' <<<"$lintian_out"; then fail "lintian finds the errors or warnings above"; fi
echo "check-install: lintian finds no error or warning in the three packages"

# Some images tell dpkg to drop manual pages from every package
# (path-exclude in /etc/dpkg/dpkg.cfg.d). That is the machine's choice, not
# the packages': say so, and lift it for tarlo's pages alone, so that the
# check still shows the pages installed where man finds them.
include=()
excludes=$(grep -hs '^[[:space:]]*path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* || true)
if [ -n "$excludes" ]; then
    echo "check-install: this machine's dpkg drops manual pages ($excludes);" \
        "installing tarlo's pages for this check with --path-include"
    include=(--path-include='/usr/share/man/man1/tarlo.1*' --path-include='/usr/share/man/man3/tarlo.3*')
fi
dpkg "${include[@]}" -i "${debs[@]}"
trap 'dpkg -r tarlo libtarlo-dev libtarlo1 >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

diff <(/usr/bin/tarlo tv examples/sample.shk) <("$build/tarlo" tv examples/sample.shk) ||
    fail "the installed tarlo lists the sample differently"
help=$(/usr/bin/tarlo h)
grep -q "^Tarlo v$version " <<<"${help%%$'\n'*}" || fail "the help banner does not show version $version"
for section in 1 3; do
    page=$(man -w "$section" tarlo) || fail "man -w $section tarlo finds no page"
    [ "$page" = "/usr/share/man/man$section/tarlo.$section.gz" ] || fail "man -w $section tarlo finds $page"
    zcat "$page" | grep -q "^\.TH TARLO $section .*\"Tarlo $version\"" ||
        fail "the manual page $page does not show version $version"
done
echo "check-install: the packages installed; tarlo tv, man -w tarlo and man -w 3 tarlo work"

check_symbols "/$libdir/libtarlo.so.1"
# shellcheck disable=SC2046
check_example "$work/list" $(pkg-config --cflags --libs tarlo)
# shellcheck disable=SC2046
check_example "$work/list-static" -static $(pkg-config --static --cflags --libs tarlo)
check_cmake_consumer /usr
# A program built against the package depends on libtarlo1, through its shlibs file.
mkdir -p "$work/shlibs/debian"
printf 'Source: list\n\nPackage: list\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$work/list" 2>/dev/null)
grep -q "libtarlo1 (>= $version-1)" <<<"$depends" || fail "a program built against libtarlo gets: $depends"
echo "check-install: libtarlo.so.1 exports only the API; the example builds against the packages" \
    "(pkg-config, static, CMake) and depends on libtarlo1"

dpkg -r tarlo libtarlo-dev libtarlo1
for file in /usr/bin/tarlo /usr/share/man/man1/tarlo.1.gz /usr/share/doc/tarlo/copyright "/$libdir/libtarlo.so.1" \
    /usr/include/tarlo/tarlo.h "/$libdir/pkgconfig/tarlo.pc"; do
    [ ! -e "$file" ] || fail "dpkg -r left $file behind"
done
echo "check-install: the packages are removed again"
