# Set-up and everyday commands.
#   make run ARGS="..."   builds the program alone and runs it
#   make test             builds everything, tests included, and runs the tests
#   make install          installs bin/tarlo, libtarlo (shared and static, its
#                         header, tarlo.pc, the CMake package Tarlo) and the
#                         manual pages under PREFIX (default /usr/local),
#                         below DESTDIR if set
#   make uninstall        removes what the last `make install` installed
#   make package          builds the Debian packages libtarlo1, libtarlo-dev
#                         and tarlo (<name>_<version>-1_<arch>.deb)
#   make man-lint         checks the manual pages with groff and mandoc
#   make test-tsan        runs the core and the C API on four threads at once
#                         under ThreadSanitizer (CoreThreads, ApiThreads)
#   make check-statics    checks that the core holds no writable static storage
#   make fuzz FUZZ_SECONDS=600   builds the fuzz targets with clang and runs
#                         each for that long (FUZZ_TARGETS picks some,
#                         FUZZ_PARALLEL how many run at once)
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?= tv examples/sample.shk
PREFIX ?= /usr/local
DESTDIR ?=
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 2
FUZZ_TARGETS ?= reader extract lzw1 lzw1pack lzw2 lzw2pack compress squeeze binary2 crlf sidecar api volume \
	applesoft integer_basic apple_text hires super_hires pack_bytes

SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
BENCH_DIR ?= build-bench
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined

.PHONY: all configure program build run test test-sanitize test-tsan check-statics bench clean fuzz fuzz-smoke \
	installed install uninstall package man-lint

all: build

# One build directory serves run, test, install and package. The tests are
# configured whenever GoogleTest is installed, but only `build` and `test`
# build them.
$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/CMakeCache.txt

program: configure
	cmake --build $(BUILD_DIR) --target tarlo -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: program
	./$(BUILD_DIR)/tarlo $(ARGS)

# Configures again first, so that GoogleTest installed since the last
# configuration is found.
test:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The tests that run the core on four threads at once, each thread with its
# own codec context, and the C API on four threads, each with its own
# handles, built with ThreadSanitizer: any data race fails them.
# GCC 12's flow warnings misfire on the code ThreadSanitizer instruments
# (std::regex's std::function, a moved std::string): off in this build only.
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overread
test-tsan:
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)"
	cmake --build $(TSAN_DIR) -j $(JOBS) --target tarlo_tests
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ./tests/tarlo_tests --gtest_filter='CoreThreads.*:ApiThreads.*'

# The objects of src/base, src/host, src/nufx, src/codec, src/volume and
# src/export in the Release build hold no writable static storage but the
# signal clean-up table and the temporary-name counter.
check-statics: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tarlocore tarloapi
	tools/check-static-storage.sh $(BUILD_DIR)

# What `make install` installs: the program and the two libraries.
INSTALLED_TARGETS = tarlo tarlo_shared tarlo_static
installed: configure
	cmake --build $(BUILD_DIR) --target $(INSTALLED_TARGETS) -j $(JOBS)

install: installed
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Removes the files that the last `make install` from this build directory
# installed (its install_manifest.txt), below the same DESTDIR.
uninstall:
	@test -f $(BUILD_DIR)/install_manifest.txt || { echo "uninstall: nothing installed from $(BUILD_DIR)"; exit 1; }
	sed 's|^|$(DESTDIR)|' $(BUILD_DIR)/install_manifest.txt | xargs -d '\n' rm -fv --
	rm -f $(BUILD_DIR)/install_manifest.txt

# Needs dpkg-dev and file, for the library dependencies that
# dpkg-shlibdeps computes.
package: installed
	cd $(BUILD_DIR) && cpack -G DEB
	@ls $(BUILD_DIR)/libtarlo1_*.deb $(BUILD_DIR)/libtarlo-dev_*.deb $(BUILD_DIR)/tarlo_*.deb

# Both tools must report nothing at all (groff exits 0 even after warnings),
# on the program's page and the library's; and the library's page shows
# every function the header declares.
MAN_PAGES = man/tarlo.1 man/tarlo.3
man-lint: configure
	set -e; for page in $(MAN_PAGES); do \
		groff -man -Tutf8 -ww -z $(BUILD_DIR)/$$page 2>&1 | { ! grep .; }; \
		mandoc -Tlint $(BUILD_DIR)/$$page 2>&1 | { ! grep .; }; \
		echo "man-lint: $(BUILD_DIR)/$$page renders without warnings"; \
	done
	@for name in $$(grep -o '\btarlo_[a-z_]*(' include/tarlo/tarlo.h | tr -d '(' | sort -u); do \
		grep -q "$$name(" man/tarlo.3 || { echo "man-lint: man/tarlo.3 does not show $$name"; exit 1; }; \
	done
	@echo "man-lint: man/tarlo.3 shows every function of tarlo/tarlo.h"

# A Release build with the benchmarks (needs libbenchmark-dev, hyperfine,
# ncompress and time): the codec throughputs, the converters' throughputs
# and PNG times, then whole commands against
# compress, uncompress, gzip, cp and cat (bench/compare.sh).
bench:
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DTARLO_BUILD_BENCH=ON -DTARLO_BUILD_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/bench_codecs
	$(BENCH_DIR)/bench/bench_export
	bench/compare.sh $(BENCH_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR)

fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DTARLO_BUILD_FUZZ=ON -DTARLO_BUILD_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	sh fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

# A short run of every target over its seeds, as CI does: a target that
# executes nothing, or finds anything, fails.
fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=15
