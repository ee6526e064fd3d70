# Short commands over the CMake build.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= README.md
CMAKE ?= cmake

.PHONY: all build test sanitize run bench fuzz format scanners tables clean \
	python python-test python-sanitize python-bench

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

# The Python package: build the module and run its tests (plain or with
# ASan+UBSan), or benchmark it against the Python Markdown libraries.
PYTHON ?= /usr/bin/python3
python: python-test
python-test:
	PYTHON=$(PYTHON) LEDRA_PY_JOBS=$(JOBS) python/run_tests.sh $(BUILD)/python-dev
python-sanitize:
	PYTHON=$(PYTHON) LEDRA_PY_JOBS=$(JOBS) LEDRA_PY_SANITIZE=1 \
	  python/run_tests.sh $(ASAN_BUILD)/python-dev
python-bench:
	PYTHON=$(PYTHON) LEDRA_PY_JOBS=$(JOBS) python/run_tests.sh $(BUILD)/python-dev -q -k stubs
	bench/make_corpora.sh
	PYTHONPATH=$(BUILD)/python-dev/lib $(PYTHON) python/bench/bench_python.py \
	  --limit $${LIMIT:-2000000} bench/corpus/examples.md bench/corpus/doc.md

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) build-fuzz
