# Short commands over the CMake build.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= README.md
CMAKE ?= cmake

.PHONY: all build test sanitize run bench pathological fuzz format scanners tables clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLEDRA_SANITIZE=ON
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/examples/ledra-render $(FILE)

bench:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD)

# Adversarial input families: time, instructions and peak memory per byte at
# sizes 10x apart, and the growth per 10x (SIZES=n,n,... to choose them).
SIZES ?= 10000,100000,1000000
pathological:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS) --target pathological
	$(BENCH_BUILD)/bench/pathological --sizes $(SIZES)

# Coverage-guided fuzzing with libFuzzer (clang), FUZZ_SECONDS per run,
# seeded with the CommonMark examples.
FUZZ_SECONDS ?= 300
fuzz:
	mkdir -p build-fuzz/corpus
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
	  -fno-sanitize-recover=undefined -Iinclude -Isrc \
	  fuzz/fuzz_markdown.cc src/*.cc -o build-fuzz/fuzz_markdown
	python3 fuzz/seed_corpus.py tests/data/commonmark-0.28-examples.json build-fuzz/corpus
	cd build-fuzz && ./fuzz_markdown -max_total_time=$(FUZZ_SECONDS) \
	  -max_len=4096 -jobs=$(JOBS) -workers=$(JOBS) corpus

format:
	clang-format -i include/*.h src/*.h src/*.cc tests/unit/*.cc tests/unit/*.h tests/c_api/*.c examples/*.c bench/*.cc bench/*.c bench/*.h fuzz/*.cc

scanners:
	re2c -W -Werror --no-generation-date -b -i -o src/scanners.cc src/scanners.re

tables:
	python3 tools/gen_tables.py

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) build-fuzz
