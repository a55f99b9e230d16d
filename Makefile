# make run    build and start the program (interactive mode)
# make test   install dependencies, build, run every test plainly and under ASan + UBSan, the
#             concurrency tests under TSan, then each fuzz target briefly (FUZZ_TEST_SECONDS)
# make quick  build and run the tests once, without the sanitizer pass or the slow tests
# make fuzz   build the fuzz targets (clang, ASan + UBSan) and run each for FUZZ_SECONDS
# make bench  build in Release and print the benchmark figures (see docs/performance.md)

BUILD_DIR  ?= build
ASAN_DIR   ?= build-asan
TSAN_DIR   ?= build-tsan
FUZZ_DIR   ?= build-fuzz
BENCH_DIR  ?= build-bench
FUZZ_SECONDS ?= 60
# Seconds each fuzz target runs in `make test`.
FUZZ_TEST_SECONDS ?= 5
FUZZ_SECONDS_RUN ?= $(FUZZ_TEST_SECONDS)
JOBS       ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
ORV_WERROR ?= ON
ARGS       ?=
CMAKE_COMMON = -G Ninja -DORV_WERROR=$(ORV_WERROR)
CTEST_FLAGS  = --output-on-failure -j$(JOBS) --timeout 600

.PHONY: all deps build asan-build tsan-build tsan-test run test quick clean fuzz-build fuzz-test fuzz bench

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j$(JOBS)

asan-build: deps
	cmake -S . -B $(ASAN_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=address,undefined
	cmake --build $(ASAN_DIR) -j$(JOBS)

# Only the program and the unit/whole-program test binary: the GUI tests run inside Mesa, whose
# own threads are not ours to check.
tsan-build: deps
	cmake -S . -B $(TSAN_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j$(JOBS) --target orvconfig orvconfig_tests

# The tests where threads meet: server and sessions, handler and broadcasts, the shared state, the
# process controller and its monitor thread, the shell's listeners and the whole program.
TSAN_SUITES = LiveServerTest HandlerTest ServerRobustnessTest WebSocketApiHandlerWaitTest \
  WebSocketSecurityConcurrency ORVConfigStateTest PreferencesTest ControllerProcessTest \
  ControllerPolicyTest ProcessPosixTest MainLoopTest ConnectionNoticeTest ControllerShellTest \
  CommandsFlowTest ProgramTest ControllerProgramTest
empty :=
space := $(empty) $(empty)
TSAN_TESTS = ^($(subst $(space),|,$(strip $(TSAN_SUITES))))\.

tsan-test: tsan-build
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_DIR) $(CTEST_FLAGS) -R '$(TSAN_TESTS)'

run: build
	./$(BUILD_DIR)/src/orvconfig $(ARGS)

test: build asan-build
	ctest --test-dir $(BUILD_DIR) $(CTEST_FLAGS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  ctest --test-dir $(ASAN_DIR) $(CTEST_FLAGS) -LE "slow|browser"
	$(MAKE) tsan-test
	$(MAKE) fuzz-test

# The fuzz targets need clang's libFuzzer; warnings are gcc's business in the other builds.
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_WERROR=OFF -DORV_FUZZ_TEST_SECONDS=$(FUZZ_SECONDS_RUN)
	cmake --build $(FUZZ_DIR) -j$(JOBS)

# Each target over its seed corpus for FUZZ_TEST_SECONDS (ctest label "fuzz"); a crash fails.
fuzz-test: FUZZ_SECONDS_RUN = $(FUZZ_TEST_SECONDS)
fuzz-test: fuzz-build
	ctest --test-dir $(FUZZ_DIR) $(CTEST_FLAGS) -L fuzz

# The same runs for FUZZ_SECONDS each. Inputs found go to $(FUZZ_DIR)/fuzz/corpus, crashes to
# $(FUZZ_DIR)/fuzz/artifacts.
fuzz: FUZZ_SECONDS_RUN = $(FUZZ_SECONDS)
fuzz: fuzz-build
	ctest --test-dir $(FUZZ_DIR) $(CTEST_FLAGS) -L fuzz

bench: deps
	cmake -S . -B $(BENCH_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON \
	  -DORV_BUILD_TESTS=OFF
	cmake --build $(BENCH_DIR) -j$(JOBS)
	./$(BENCH_DIR)/bench/orvconfig_bench
	./$(BENCH_DIR)/bench/edit_roundtrip --binary $(BENCH_DIR)/src/orvconfig

quick: build
	ctest --test-dir $(BUILD_DIR) $(CTEST_FLAGS) -LE slow

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(BENCH_DIR)
