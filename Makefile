# Entry points for players and developers; CMake does the real work, in the
# build trees of CMakePresets.json.
#   make run    installs what building and running the game needs (the [game]
#               group of tools/debian-packages.txt), builds the game alone and
#               starts it
#   make sim    installs the [game] and [sim] groups and builds the simulator
#               alone: build-sim/marsbase_sim/marsbase-sim
#   make check  the quick loop after an edit: builds, then the unit tests (and
#               their shuffled runs), the format check and the simulator's
#               end-to-end tests; no X, no package build, no second tree
#   make test   installs everything missing, builds everything, runs the whole
#               suite, then the unit tests and the real game's random play again
#               under AddressSanitizer + UndefinedBehaviorSanitizer; ends with
#               one summary of both trees (CI's command)
# The presets' build trees: game, sim, default, asan and release.
GAME_BUILD  = build-game
SIM_BUILD   = build-sim
BUILD       = build
ASAN_BUILD  = build-asan
BENCH_BUILD = build-release
JOBS       ?= $(shell nproc)

.PHONY: deps deps-game deps-sim build build-game sim run check test test-asan bench package \
        fuzz fuzz-build fuzz-corpus clean

deps:
	@tools/install-deps.sh

deps-game:
	@tools/install-deps.sh game

deps-sim:
	@tools/install-deps.sh game sim

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The game and what it is built with, nothing else: neither PLplot nor the
# tests' tools are needed.
build-game: deps-game
	cmake --preset game
	cmake --build --preset game -j $(JOBS)

# The simulator and what it is built with: PLplot, but none of the tests' tools.
sim: deps-sim
	cmake --preset sim
	cmake --build --preset sim -j $(JOBS)

# The game reads its images from the working directory: start it in the
# folder where the build copied them.
run: build-game
	cd $(GAME_BUILD)/game && ./marsbase

check: build
	ctest --preset check -j $(JOBS)

# Both trees run to their end, whatever the first gives; each tree's results
# go to its Testing/report.xml, which the summary reads. The time taken counts
# from make's start, the builds included.
REPORT = Testing/report.xml
STARTED := $(shell date +%s)

test: build
	@rm -f $(BUILD)/$(REPORT) $(ASAN_BUILD)/$(REPORT)
	-ctest --preset default -j $(JOBS) --output-junit $(REPORT)
	-$(MAKE) --no-print-directory test-asan
	@python3 tools/test_summary.py $(STARTED) $(BUILD) $(ASAN_BUILD)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS) --output-junit $(REPORT)

# Benchmarks in a Release build of their own: one table of each figure against
# its floor (measured beside it in the same run) or its budget. What the runs
# printed goes to $(BENCH_BUILD)/bench/raw.txt, what the build printed to
# $(BENCH_BUILD)/build.txt (its end shown when it fails).
BENCH_TARGETS = station_tick_bench screen_bench planner_bench idle_floor marsbase marsbase-sim

bench: deps
	@mkdir -p $(BENCH_BUILD)
	@{ cmake --preset release && cmake --build --preset release -j $(JOBS) \
		--target $(BENCH_TARGETS); } >$(BENCH_BUILD)/build.txt 2>&1 \
		|| { tail -n 30 $(BENCH_BUILD)/build.txt; exit 1; }
	@python3 bench/run_bench.py $(BENCH_BUILD)

# The Debian packages, marsbase_<version>_amd64.deb (the game) and
# marsbase-sim_<version>_amd64.deb (the simulator), in $(BUILD)/.
package: build
	cmake --build --preset default --target package

# Fuzzing with libFuzzer: each of FUZZ_TARGETS for FUZZ_SECONDS on FUZZ_JOBS
# processes, seeded by fuzz/corpus/; finds and logs go to build-fuzz/. Fails
# when a target crashed. The image target links an Allegro built with
# AddressSanitizer from Debian's source package (cached in build-fuzz/allegro).
FUZZ_BUILD    = build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(shell nproc)
FUZZ_TARGETS ?= bitmap_file action_file sim_options

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

fuzz-build: deps
	JOBS=$(JOBS) fuzz/build-allegro.sh $(FUZZ_BUILD)/allegro
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# fuzz/corpus/ minimised again over what the runs found, every crash kept as a case.
fuzz-corpus: fuzz-build
	fuzz/merge.sh $(FUZZ_BUILD) $(FUZZ_TARGETS)

clean:
	rm -rf $(GAME_BUILD) $(SIM_BUILD) $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
