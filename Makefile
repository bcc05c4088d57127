# Tavrin: `make run` builds and starts the program, `make test` builds and runs every test.
BUILD   ?= build
DIST    ?= dist
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench screenshot clean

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
	cmake --install $(BUILD) --prefix $(DIST) > /dev/null
	cd $(DIST) && ./tavrin

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/install-bench-deps
	@scripts/run-bench $(BUILD)

# Renders the main window offscreen into docs/main-window.png for the README.
screenshot: build
	$(BUILD)/tools/tavrin-screenshot docs/main-window.png

clean:
	rm -rf $(BUILD)
