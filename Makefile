# Entry points for players and developers; CMake does the real work, in the
# build trees of CMakePresets.json.
#   make run    installs what is missing, builds and starts the game
#   make test   installs what is missing, builds, runs the whole suite, then the
#               unit tests and the real game's random play again under
#               AddressSanitizer + UndefinedBehaviorSanitizer
# The presets' build trees: default, asan and release.
BUILD       = build
ASAN_BUILD  = build-asan
BENCH_BUILD = build-release
JOBS       ?= $(shell nproc)

.PHONY: deps build run test test-asan bench package clean

deps:
	@tools/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The game reads its images from the working directory: start it in the
# folder where the build copied them.
run: build
	cd $(BUILD)/game && ./marsbase

test: build
	ctest --preset default -j $(JOBS)
	$(MAKE) --no-print-directory test-asan

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Benchmarks in a Release build of their own; ends with each figure against its floor
# (measured beside it in the same run) or its budget.
bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target station_tick_bench screen_bench marsbase marsbase-sim
	python3 bench/run_bench.py $(BENCH_BUILD)

# The Debian package, marsbase_<version>_amd64.deb, in $(BUILD)/.
package: build
	cmake --build --preset default --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
