# Thin wrapper around CMake; every target builds out of tree.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Tests run two to a core: many of them wait on a pseudo-terminal, a broker
# or a browser rather than compute.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
BUILD ?= build
RUN_BUILD ?= build-run
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
# make install PREFIX=/usr/local DESTDIR=/tmp/root
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: deps build run install package test sanitize bench fuzz clean

deps:
	@./scripts/install-deps.sh

# The benchmark programs are built with the tests, so a change that breaks
# one shows in make test; make bench runs them from a Release build.
build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTURBINECTL_TESTS=ON -DTURBINECTL_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The main job against the built-in simulated turbine: the two programs only,
# without the tests or what they need (GoogleTest, Google Benchmark), in a
# build folder of their own.  A first look needs no debug info, which was 30 %
# of the compile time, and -Og (GCC's optimisation for a quick compile) took
# 13 % less than -O1.  build/ keeps RelWithDebInfo for make build, test,
# install and package, which share its objects; make run shares none of them.
RUN_FLAGS = -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-Og -DNDEBUG" -DTURBINECTL_TESTS=OFF
run:
	@./scripts/install-deps.sh run
	@cmake -S . -B $(RUN_BUILD) $(RUN_FLAGS) >/dev/null
	@cmake --build $(RUN_BUILD) -j $(JOBS) --target programs
	./$(RUN_BUILD)/turbinectl -D sim stat

# The programs, man pages, bash completion and documents under PREFIX (and
# DESTDIR, for staging); needs no test build either.
install:
	@./scripts/install-deps.sh run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTURBINECTL_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package build/turbinectl_<version>_<arch>.deb (prefix /usr).
package:
	@./scripts/install-deps.sh run
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTURBINECTL_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cmake --build $(BUILD) --target package

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTURBINECTL_SANITIZE=ON >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(TEST_JOBS)

# The benchmark programs and what they link and run (the two programs, the
# test support library), without the test programs.
bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTURBINECTL_BENCH=ON -DTURBINECTL_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	./scripts/run-benchmarks.sh build-bench

# Every libFuzzer target, built with clang, run FUZZ_SECONDS seconds each from
# its seed corpus; fails when one finds a crash.  See docs/fuzzing.md.
fuzz:
	@./scripts/install-deps.sh fuzz
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTURBINECTL_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/run-fuzz.sh $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(SAN_BUILD) build-bench $(FUZZ_BUILD)
