# Short commands over the CMake build.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= README.md
CMAKE ?= cmake

.PHONY: all build test sanitize tsan run bench fuzz format scanners tables clean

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

# The tests labelled "threads" (many parsers at once, extensions shared)
# under ThreadSanitizer; any report fails them.
tsan:
	$(CMAKE) -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDRA_TSAN=ON
	$(CMAKE) --build $(TSAN_BUILD) -j $(JOBS) --target extension_threads_test
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 \
	  ctest --output-on-failure -L threads

run: build
	$(BUILD)/examples/ledra-render $(FILE)

bench:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD)

# Coverage-guided fuzzing with libFuzzer (clang), FUZZ_SECONDS per run,
# seeded with the CommonMark examples.  The test extensions are linked in
# for the inputs that attach them.
FUZZ_SECONDS ?= 300
FUZZ_FLAGS = -g -O1 -fsanitize=fuzzer-no-link,address,undefined \
  -fno-sanitize-recover=undefined -Iinclude -Isrc -Itests/extensions
FUZZ_EXTENSIONS = common container heading_ids mark shortcode
fuzz:
	mkdir -p build-fuzz/corpus
	for f in $(FUZZ_EXTENSIONS); do \
	  clang -std=c99 $(FUZZ_FLAGS) -c tests/extensions/$$f.c \
	    -o build-fuzz/ext_$$f.o || exit 1; done
	clang++ -std=c++20 $(FUZZ_FLAGS) -fsanitize=fuzzer \
	  fuzz/fuzz_markdown.cc src/*.cc build-fuzz/ext_*.o -o build-fuzz/fuzz_markdown
	python3 fuzz/seed_corpus.py tests/data/commonmark-0.28-examples.json build-fuzz/corpus
	cd build-fuzz && ./fuzz_markdown -max_total_time=$(FUZZ_SECONDS) \
	  -max_len=4096 -jobs=$(JOBS) -workers=$(JOBS) corpus

format:
	clang-format -i include/*.h src/*.h src/*.cc tests/unit/*.cc tests/unit/*.h tests/c_api/*.c tests/extensions/*.c tests/extensions/*.h examples/*.c bench/*.cc bench/*.c bench/*.h fuzz/*.cc

scanners:
	re2c -W -Werror --no-generation-date -b -i -o src/scanners.cc src/scanners.re

tables:
	python3 tools/gen_tables.py

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) build-fuzz
