# Tavrin: `make run` builds and starts the program, `make test` builds and runs every test.
BUILD   ?= build
DIST    ?= dist
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
# ccache, where installed, makes rebuilds in fresh clones quick; nothing depends on it.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

.PHONY: all deps configure build run package test test-asan fuzz fuzz-build bench screenshot clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps $(BUILD)/Makefile

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# dist/ holds the program, its sound and the user's search.txt; it survives `make clean`.
run: build
	cmake --install $(BUILD) --prefix $(DIST) --component portable > /dev/null
	cd $(DIST) && ./tavrin

# The Debian package tavrin_<version>_<arch>.deb, copied here, then checked by lintian.
package: build
	rm -f $(BUILD)/tavrin_*.deb
	cd $(BUILD) && cpack -G DEB
	cp $(BUILD)/tavrin_*.deb .
	lintian --fail-on error --info $(BUILD)/tavrin_*.deb

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer in its own folder.
ASAN_BUILD ?= build-asan
ASAN_CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_SANITIZE=ON $(LAUNCHER)

$(ASAN_BUILD)/Makefile:
	cmake -S . -B $(ASAN_BUILD) $(ASAN_CMAKE_FLAGS)

test-asan: deps $(ASAN_BUILD)/Makefile
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# libFuzzer targets, built with clang in their own folder; each runs FUZZ_SECONDS and keeps its
# corpus small under fuzz/corpus/<target>/.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_FUZZ=ON \
	-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(LAUNCHER)

$(FUZZ_BUILD)/Makefile:
	cmake -S . -B $(FUZZ_BUILD) $(FUZZ_CMAKE_FLAGS)

fuzz-build: deps $(FUZZ_BUILD)/Makefile
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target tavrin_fuzzers

fuzz: fuzz-build
	@fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# BENCH_BEFORE=<another build folder> prints this build's figures beside that one's, as ratios,
# both measured in the same run.
bench: build
	@scripts/install-bench-deps
	@if [ -n "$(BENCH_BEFORE)" ]; then scripts/compare-bench "$(BENCH_BEFORE)" $(BUILD); \
	else scripts/run-bench $(BUILD); fi

# Renders the main window and a History window offscreen into docs/ for the README.
screenshot: build
	$(BUILD)/tools/tavrin-screenshot docs/main-window.png docs/history-window.png

clean:
	rm -rf $(BUILD)
