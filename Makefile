# make test   install what is missing, build every test with AddressSanitizer and
#             UndefinedBehaviorSanitizer and run them, run the fuzz targets over
#             their seed corpora, then the ThreadSanitizer tests, then the plain build
# make plain  the tests without sanitizers, built with the system's GCC, and run but for the page tests (build-plain/)
# make build  the optimised product and the benchmarks, without tests (build/)
# make asan   the sanitizer build and its tests alone
# make tsan   the ThreadSanitizer build of the tests that start threads
# make fuzz   run each fuzz target for FUZZ_SECONDS (new inputs go to build-asan/corpus)
# make bench  build and run the benchmarks and quillon's load test
# make run    build, then serve the default simulated estate at http://127.0.0.1:$(RUN_PORT)/Zavotek/ until Ctrl-C;
#             the estate's state is kept in build/selksim-state.json (make run-fresh starts from the scenario)
# make callgrind  instructions of one re-enumeration of the large and the dense estate, per device
# make report-callgrind  instructions of one diagnostic report of the large estate: collection, renderings into the archive
# make screenshots  the pages' main views of the default estate, in build/screenshots (PAGES_BUILD=dir for another build)
# make page-timing  time from navigation until the tree is shown, in the browser (default and large estate)
PACKAGES := pkg-config cmake ninja-build g++ python3 zlib1g-dev libminizip-dev libgtest-dev \
            libgmock-dev libbenchmark-dev nlohmann-json3-dev libmicrohttpd-dev clang libclang-rt-14-dev lld \
            nodejs chromium fonts-ipafont-gothic fonts-wqy-microhei
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
PLAIN_BUILD ?= build-plain
FUZZ_SECONDS ?= 300
FUZZ_SEED_SECONDS ?= 5
FUZZ_TARGETS := ScenarioReaderFuzz:scenario SelkApiFuzz:selkapi QuillonTargetFuzz:quillontarget QuillonHeadFuzz:quillonhead WebRequestFuzz:webrequest \
                DiagnosticReplyFuzz:diagnosticreply DiagnosticReadFuzz:diagnosticread \
                OperationArgumentsFuzz:operationarguments RequestPathFuzz:requestpath

.PHONY: all deps configure build test asan-configure asan asan-build asan-tests tsan tsan-build tsan-tests plain plain-build \
        plain-tests fuzz-build fuzz fuzz-seeds bench run run-fresh callgrind report-callgrind pages-build screenshots page-timing clean

all: build

deps:
	@scripts/install-deps.sh $(PACKAGES)

# Every build but the plain one uses clang: it compiles the sanitizer builds
# in about half the time GCC takes, and its libFuzzer lets the fuzz targets
# live in the sanitizer build. The tests are run in the sanitizer build, and
# built once more without sanitizers in the plain build (make plain), with
# GCC, where they run but for the page tests. With line tables only. In the
# AddressSanitizer build the code under test is optimised a little: the
# tests spend most of their time in it (the engine's longest tests ran two
# to three times as fast, the page tests a seventh faster, for a third more
# build time). The tests themselves are not: most of a test's compile time
# is optimising and describing the test framework's templates. The fuzz
# targets and the copies of the units they fuzz are unoptimised too, with
# coverage instrumentation, but optimised for make fuzz (tests/fuzz). The
# benchmarks, which no test runs, are compiled once in make test, by the
# plain build (and with clang by make build).
COMPILERS := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
SANITIZER_FLAGS := -O1 -g1
SANITIZER_TEST_FLAGS := -O0
# The ThreadSanitizer tests wait on threads more than they compute: there
# the code under test stays unoptimised too (optimised, it took longer to
# build and the tests no shorter to run).
THREAD_SANITIZER_FLAGS := -O0 -g1
# Extra compile options of the fuzz targets (make fuzz sets -O1).
FUZZ_FLAGS ?= -O0

# A build tree configured with another compiler than $(2) (clang++ unless
# said) is configured afresh.
define forget-other-compiler
	@grep -qs '^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?$(or $(2),clang++)$$' $(1)/CMakeCache.txt || rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles
endef

configure: deps
	$(call forget-other-compiler,$(BUILD))
	cmake -S . -B $(BUILD) -G Ninja $(COMPILERS) -DCMAKE_BUILD_TYPE=Release -DZAVO_BENCH=ON -DZAVO_TESTS=OFF

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The steps run in this order, but the ThreadSanitizer and plain builds are
# compiled while the sanitizer build's tests run, at the lowest priority: those
# tests wait on the browser, the engine and the simulated controllers for part
# of their time, and the compiler takes only the processor time they leave.
# Its output is shown once the tests are done.
test: deps
	$(MAKE) asan-build
	scripts/beside.sh $(ASAN_BUILD)/builds-beside.log "$(MAKE) --no-print-directory tsan-build plain-build" \
	  $(MAKE) --no-print-directory asan-tests
	$(MAKE) fuzz-seeds
	$(MAKE) tsan-tests
	$(MAKE) plain-tests

asan-configure: deps
	$(call forget-other-compiler,$(ASAN_BUILD))
	cmake -S . -B $(ASAN_BUILD) -G Ninja $(COMPILERS) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(SANITIZER_FLAGS)" -DCMAKE_C_FLAGS_DEBUG="$(SANITIZER_FLAGS)" -DZAVO_SANITIZE=ON \
	  -DZAVO_TEST_FLAGS="$(SANITIZER_TEST_FLAGS)" \
	  -DZAVO_FUZZ=ON -DZAVO_BENCH=OFF -DZAVO_FUZZ_FLAGS="$(FUZZ_FLAGS)"

asan: asan-build
	$(MAKE) asan-tests

asan-build: asan-configure
	cmake --build $(ASAN_BUILD) -j $(JOBS)

asan-tests:
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

# The fuzz targets are part of the sanitizer build.
fuzz-build: asan-configure
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target zavo_fuzz_targets

# Each target replays its committed seeds, then runs a few seconds from
# them; JOBS targets at a time, as each runs on one core.
fuzz-seeds: fuzz-build
	scripts/fuzz-seeds.sh $(ASAN_BUILD) $(FUZZ_SEED_SECONDS) $(JOBS) $(FUZZ_TARGETS)

# A long run: the targets optimised (only they are compiled again).
fuzz:
	$(MAKE) fuzz-build FUZZ_FLAGS=-O1
	@set -e; for pair in $(FUZZ_TARGETS); do \
	  target=$${pair%%:*}; corpus=$(ASAN_BUILD)/corpus/$${pair##*:}; mkdir -p $$corpus; \
	  $(ASAN_BUILD)/tests/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(ASAN_BUILD)/ \
	    $$corpus tests/fuzz/corpus/$${pair##*:}; \
	done

# Only the test binaries labelled "threads" are built and run.
tsan: tsan-build
	$(MAKE) tsan-tests

tsan-build: deps
	$(call forget-other-compiler,$(TSAN_BUILD))
	cmake -S . -B $(TSAN_BUILD) -G Ninja $(COMPILERS) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$(THREAD_SANITIZER_FLAGS)" \
	  -DCMAKE_C_FLAGS_DEBUG="$(THREAD_SANITIZER_FLAGS)" -DZAVO_TEST_FLAGS= -DZAVO_TSAN=ON -DZAVO_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target zavo_thread_tests

tsan-tests:
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan-suppressions.txt" \
	  ctest --test-dir $(TSAN_BUILD) -L threads -j $(JOBS) --output-on-failure

# The configuration a user builds with no options: the system's compiler
# (GCC) and no sanitizer, so that what compiles only with clang or links only
# with a sanitizer's runtime is found; every target of it, the benchmarks
# among them. Unoptimised, for its compile time. The page tests, which would
# run the same pages as the sanitizer build's, are left out.
plain: plain-build
	$(MAKE) plain-tests

plain-build: deps
	$(call forget-other-compiler,$(PLAIN_BUILD),g++)
	cmake -S . -B $(PLAIN_BUILD) -G Ninja -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0 -DZAVO_BENCH=ON
	cmake --build $(PLAIN_BUILD) -j $(JOBS)

plain-tests:
	ctest --test-dir $(PLAIN_BUILD) -LE browser -j $(JOBS) --output-on-failure

bench: build
	$(BUILD)/bench/zavo_bench
	$(BUILD)/bench/zavo_device_tree_bench
	$(BUILD)/bench/zavo_request_bench
	$(BUILD)/bench/zavo_idle_pages_bench
	$(BUILD)/bench/quillon_load --seconds 5
	$(BUILD)/bench/quillon_load --seconds 10 --engine large
	$(BUILD)/bench/quillon_load --idle 1000 --slow 100 --requests 20
	$(BUILD)/bench/quillon_load --flood 8 --body-mb 50 --seconds 10

RUN_PORT ?= 8231

run: build
	scripts/run-quillon.sh $(CURDIR) $(BUILD) $(RUN_PORT)

run-fresh: build
	scripts/run-quillon.sh $(CURDIR) $(BUILD) $(RUN_PORT) fresh

callgrind: build
	@scripts/install-deps.sh valgrind
	scripts/count-instructions.sh $(BUILD) large dense

report-callgrind: build
	@scripts/install-deps.sh valgrind
	scripts/count-report-instructions.sh $(BUILD) large

# The pages served by quillon with the engine of PAGES_BUILD (the optimised
# build unless told otherwise; an existing build tree is used as it is
# configured), in Debian's Chromium driven by playwright-core (npm ci into
# PAGES_BUILD/pages).
PAGES_BUILD ?= $(BUILD)
PAGES_ENV = QUILLON_PROGRAM=$(PAGES_BUILD)/quillon/quillon ZAVOCORE_LIBRARY=$(PAGES_BUILD)/web/libzavocore.so \
            ZAVO_WEB_ROOT=$(CURDIR)/web/html ZAVO_SCENARIOS=$(CURDIR)/selksim/scenarios

pages-build: deps
	@test -f $(PAGES_BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(PAGES_BUILD) -G Ninja $(COMPILERS) -DCMAKE_BUILD_TYPE=Release -DZAVO_BENCH=ON -DZAVO_TESTS=OFF
	cmake --build $(PAGES_BUILD) -j $(JOBS) --target quillon zavocore selk
	scripts/pages-node.sh $(CURDIR) $(PAGES_BUILD)/pages

screenshots: pages-build
	$(PAGES_ENV) node $(PAGES_BUILD)/pages/screenshots.mjs $(PAGES_BUILD)/screenshots

page-timing: pages-build
	$(PAGES_ENV) node $(PAGES_BUILD)/pages/timing.mjs

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(PLAIN_BUILD)
