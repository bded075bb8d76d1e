#!/usr/bin/env bash
# Checks installation from a configured build directory: `make install`
# into a DESTDIR and `make uninstall`, then the Debian package installed
# with dpkg -i, used, looked up with man -w, and removed again.
# usage: packaging/check-install.sh [BUILD_DIR]   (as root, for dpkg)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() { echo "check-install: $*" >&2; exit 1; }

# make install / make uninstall below a DESTDIR.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
make --no-print-directory install BUILD_DIR="$build" DESTDIR="$stage" PREFIX=/usr
for file in usr/bin/tarlo usr/share/man/man1/tarlo.1; do
    [ -f "$stage/$file" ] || fail "make install did not install $file"
done
[ "$(find "$stage" -type f | wc -l)" -eq 2 ] || fail "make install installed more than tarlo and its page"
"$stage/usr/bin/tarlo" tv examples/sample.shk >/dev/null
make --no-print-directory uninstall BUILD_DIR="$build" DESTDIR="$stage"
[ -z "$(find "$stage" -type f)" ] || fail "make uninstall left files behind"
echo "check-install: make install and make uninstall below DESTDIR work"

# The Debian package.
make --no-print-directory package BUILD_DIR="$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/tarlo_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"
# The listing is taken whole first: grep -q stops reading at its match, and
# under pipefail the writer's broken pipe would fail the check.
contents=$(dpkg-deb -c "$deb")
grep -q ' \./usr/share/man/man1/tarlo\.1$' <<<"$contents" || fail "the package lacks the manual page"
grep -q ' \./usr/share/doc/tarlo/copyright$' <<<"$contents" || fail "the package lacks the copyright file"

# Some images tell dpkg to drop manual pages from every package
# (path-exclude in /etc/dpkg/dpkg.cfg.d). That is the machine's choice, not
# the package's: say so, and lift it for tarlo's page alone, so that the
# check still shows the page installed where man finds it.
include=()
excludes=$(grep -hs '^[[:space:]]*path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* || true)
if [ -n "$excludes" ]; then
    echo "check-install: this machine's dpkg drops manual pages ($excludes);" \
        "installing tarlo's page for this check with --path-include"
    include=(--path-include='/usr/share/man/man1/tarlo.1*')
fi
dpkg "${include[@]}" -i "$deb"
trap 'dpkg -r tarlo >/dev/null 2>&1 || true; rm -rf "$stage"' EXIT

diff <(/usr/bin/tarlo tv examples/sample.shk) <("$build/tarlo" tv examples/sample.shk) ||
    fail "the installed tarlo lists the sample differently"
help=$(/usr/bin/tarlo h)
grep -q "^Tarlo v$version " <<<"${help%%$'\n'*}" || fail "the help banner does not show version $version"
page=$(man -w tarlo) || fail "man -w tarlo finds no page"
[ "$page" = /usr/share/man/man1/tarlo.1 ] || fail "man -w tarlo finds $page, not the package's page"
grep -q "^\.TH TARLO 1 .*\"Tarlo $version\"" "$page" || fail "the manual page does not show version $version"
echo "check-install: $deb installed; tarlo tv and man -w tarlo ($page) work"

dpkg -r tarlo
for file in /usr/bin/tarlo /usr/share/man/man1/tarlo.1 /usr/share/doc/tarlo/copyright; do
    [ ! -e "$file" ] || fail "dpkg -r tarlo left $file behind"
done
echo "check-install: the package is removed again"
