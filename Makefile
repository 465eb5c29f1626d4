# make test   install what is missing, build, run every test (plain and sanitizer builds)
# make asan   the sanitizer build and its tests alone
# make bench  build and run the benchmarks
PACKAGES := pkg-config cmake ninja-build g++ zlib1g-dev libminizip-dev libgtest-dev \
            libgmock-dev libbenchmark-dev nlohmann-json3-dev
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan

.PHONY: all deps configure build test asan bench clean

all: build

deps:
	@scripts/install-deps.sh $(PACKAGES)

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAVO_BENCH=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	$(MAKE) asan

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZAVO_SANITIZE=ON -DZAVO_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

bench: build
	$(BUILD)/bench/zavo_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
