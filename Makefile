# A thin layer over CMake. Every target first makes sure the Debian packages are present.
#   make run    build, make a demo server folder, start the stand-in server, open tellwin on it
#               (without a display: list it with tellwinctl)
#   make test   build everything under AddressSanitizer and UndefinedBehaviorSanitizer, run all tests
#   make build  optimised build of the programs
#   make bench  optimised build and run of the benchmarks
#   make fuzz   clang build of the fuzz harnesses, each run FUZZ_SECONDS (default 60)

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_GEN = -G Ninja

.PHONY: deps build run test bench fuzz clean format

deps:
	@bash scripts/install-deps

build: deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build
	bash scripts/run-demo build/release

test: deps
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQUILLON_SANITIZE=ON
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	for b in build/bench/bench/bench_*; do $$b || exit 1; done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUILLON_TESTS=OFF -DQUILLON_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	for f in build/fuzz/fuzz/fuzz_*; do \
	  n=$$(basename $$f | sed 's/^fuzz_//'); mkdir -p build/fuzz/corpus/$$n; \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $$f -max_total_time=$(FUZZ_SECONDS) build/fuzz/corpus/$$n fuzz/corpus/$$n || exit 1; \
	done

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
