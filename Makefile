# The two commands of README.md. Build trees live in build/ (release), build-asan/ and
# build-fuzz/ (clang, for the fuzz targets).
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
# Seconds of fuzzing per target in `make test`; `make fuzz FUZZ_SECONDS=600` searches longer.
FUZZ_SECONDS ?= 15

.PHONY: all deps configure build test test-asan fuzz demo bench clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build test-asan fuzz
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The unit and end-to-end tests again, under the address and undefined-behaviour sanitizers.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLECOURT_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The fuzz targets of tests/fuzz, each over a copy of its seed corpus, under the sanitizers.
fuzz: deps
	FUZZ_BUILD=$(FUZZ_BUILD) bash scripts/fuzz.sh $(FUZZ_SECONDS)

# Only what the demo runs: the door and the companion command, not the tests or benchmarks.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target brindlecourt bbsfiles
	bash scripts/demo.sh $(BUILD)

# The benchmarks of bench/ on the release build; fails when one misses its target.
bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
