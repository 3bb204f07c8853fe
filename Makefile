# Entry points for players and developers; CMake does the real work.
#   make run    installs what is missing, builds and starts the game
#   make test   installs what is missing, builds, runs the whole suite, then the
#               unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARSBASE_WERROR=ON

.PHONY: deps build run test test-asan bench package clean

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The game reads its images from the working directory: start it in the
# folder where the build copied them.
run: build
	cd $(BUILD)/game && ./marsbase

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DMARSBASE_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L unit

# Benchmarks in a Release build of their own; ends with each figure against its budget.
BENCH_BUILD ?= build-release
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DMARSBASE_WERROR=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target station_tick_bench screen_bench marsbase marsbase-sim
	python3 bench/run_bench.py $(BENCH_BUILD)

# The Debian package, marsbase_<version>_amd64.deb, in $(BUILD)/.
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
