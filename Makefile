# make run    build and start the program (interactive mode)
# make test   install dependencies, build, run every test plainly and under ASan + UBSan
# make quick  build and run the tests once, without the sanitizer pass or the slow tests

BUILD_DIR  ?= build
ASAN_DIR   ?= build-asan
JOBS       ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
ORV_WERROR ?= ON
ARGS       ?=
CMAKE_COMMON = -G Ninja -DORV_WERROR=$(ORV_WERROR)
CTEST_FLAGS  = --output-on-failure -j$(JOBS) --timeout 600

.PHONY: all deps build asan-build run test quick clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j$(JOBS)

asan-build: deps
	cmake -S . -B $(ASAN_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=address,undefined
	cmake --build $(ASAN_DIR) -j$(JOBS)

run: build
	./$(BUILD_DIR)/src/orvconfig $(ARGS)

test: build asan-build
	ctest --test-dir $(BUILD_DIR) $(CTEST_FLAGS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  ctest --test-dir $(ASAN_DIR) $(CTEST_FLAGS) -LE "slow|browser"

quick: build
	ctest --test-dir $(BUILD_DIR) $(CTEST_FLAGS) -LE slow

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
