# Short commands over the CMake build.
BUILD ?= build
ASAN_BUILD ?= build-asan
UBSAN_BUILD ?= build-ubsan
PORTABLE_BUILD ?= build-portable
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
RUN_BUILD ?= build-run
WASM_BUILD ?= build-wasm
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= README.md
CMAKE ?= cmake

# The sources clang-format keeps in shape (the generated scanner is re2c's).
FORMAT_FILES = $(filter-out src/scanners.cc,$(wildcard include/*.h src/*.h \
  src/*.cc tests/unit/*.cc tests/unit/*.h tests/c_api/*.c tests/consumers/*.c \
  tests/consumers/*.cc tests/extensions/*.c tests/extensions/*.h \
  tests/work/*.cc tests/work/*.h tests/hooks/*.cc tests/pack/*.cc \
  extensions/*.cc extensions/*.h \
  python/ext/*.cc examples/*.c bench/*.cc bench/*.c bench/*.h fuzz/*.cc \
  js/wasm/*.c js/wasm/include/*.h))

.PHONY: all build test check sanitize ubsan portable strict strict-gcc \
  strict-clang format-check scanners-check tsan fuzz-build fuzz-check run bench batch-bench pathological hunt hunt-sanitize fuzz format scanners tables docs \
  abi-update clean python python-test python-sanitize python-bench \
  wasm js-test js-pack js-bench playground

all: build

build:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Everything CI enforces: the tests, the sanitizer suite, warnings as errors
# with both compilers, formatting, the generated scanner, and the
# ThreadSanitizer run of the threaded tests.
# The main test suite runs last, so that its summary closes the output.
check:
	$(MAKE) sanitize
	$(MAKE) ubsan
	$(MAKE) portable
	$(MAKE) strict
	$(MAKE) format-check
	$(MAKE) scanners-check
	$(MAKE) tsan
	$(MAKE) fuzz-check
	$(MAKE) test
	@echo "make check: all checks passed"

# The sanitizer, UBSan and portable runs of `make check` on a machine of
# fewer than 4 cores (CHECK_CORES, the cores this process may use) would
# not fit CI's limit there: they take every third test of the hostile
# work-growth family (a stride of 3 over its 20 format and pack settings,
# so each input family still meets a different third of them), which the
# Release run of `make test` takes whole.  GROWTH_STRIDE=1 takes them all.
CHECK_CORES ?= $(shell nproc 2>/dev/null || echo 2)
GROWTH_STRIDE ?= $(if $(filter 1 2 3,$(CHECK_CORES)),3,1)
GROWTH_TESTS = WorkGrowth
# ctest in a build of the checks: $(1), tests left out by name (a regular
# expression, may be empty), $(2), other arguments of the main run.
checked_ctest = $(if $(filter 1,$(GROWTH_STRIDE)),\
  ctest --output-on-failure -j $(JOBS) $(2) $(if $(1),-E '$(1)'),\
  ctest --output-on-failure -j $(JOBS) $(2) \
    -E '$(if $(1),$(1)|)$(GROWTH_TESTS)' && \
  echo "$(GROWTH_TESTS): one test in $(GROWTH_STRIDE) ($(CHECK_CORES) cores)" && \
  ctest --output-on-failure -j $(JOBS) -R '$(GROWTH_TESTS)' \
    -I 1,,$(GROWTH_STRIDE))

# The whole suite with AddressSanitizer, UBSan and the debug checks of the
# memory layers.
sanitize:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLEDRA_SANITIZE=ON \
	  -DLEDRA_DEBUG_CHECKS=ON
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && export ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 && \
	  $(call checked_ctest)

# The library's own tests (not the Python and JavaScript packages', nor
# the install tests, which build elsewhere) once with UBSan alone, since ASan's
# allocator aligns large blocks to pages and so hides misaligned records,
# and once built with the portable byte scanners in place of the SSE2 ones.
SUITE_ONLY_NAMES = ^(python|js)
SUITE_ONLY_LABELS = -LE consumers
ubsan:
	$(CMAKE) -S . -B $(UBSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLEDRA_UBSAN=ON -DLEDRA_DEBUG_CHECKS=ON -DLEDRA_DOCS=OFF
	$(CMAKE) --build $(UBSAN_BUILD) -j $(JOBS)
	cd $(UBSAN_BUILD) && export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 && \
	  $(call checked_ctest,$(SUITE_ONLY_NAMES),$(SUITE_ONLY_LABELS))
portable:
	$(CMAKE) -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DLEDRA_PORTABLE_SCAN=ON -DLEDRA_DOCS=OFF -DLEDRA_ABI_CHECK=OFF
	$(CMAKE) --build $(PORTABLE_BUILD) -j $(JOBS)
	cd $(PORTABLE_BUILD) && \
	  $(call checked_ctest,$(SUITE_ONLY_NAMES),$(SUITE_ONLY_LABELS))

# Every test that starts threads, under ThreadSanitizer; any report fails
# it.  Such tests have "Thread" or "thread" in their names, which the
# normal build checks (tests/unit/thread_watch.cc).
tsan:
	$(CMAKE) -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLEDRA_TSAN=ON -DLEDRA_DOCS=OFF
	$(CMAKE) --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -R '[Tt]hread'


# Builds everything (library, example, tests, benchmark) with the strict
# warning set as errors, once with g++ and once with clang++.
strict: strict-gcc strict-clang
strict-gcc strict-clang: strict-%:
	$(CMAKE) -S . -B build-strict-$* -DCMAKE_BUILD_TYPE=Debug \
	  -DLEDRA_WERROR=ON -DLEDRA_BENCH=ON -DLEDRA_DOCS=OFF \
	  -DCMAKE_C_COMPILER=$(if $(filter gcc,$*),gcc,clang) \
	  -DCMAKE_CXX_COMPILER=$(if $(filter gcc,$*),g++,clang++)
	$(CMAKE) --build build-strict-$* -j $(JOBS)

format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)

# The committed scanner must be what re2c makes of scanners.re; without
# re2c there is nothing to compare with.
scanners-check:
	@if command -v re2c >/dev/null; then \
	  re2c -W -Werror --no-generation-date -b -i -o $(BUILD)-scanners.cc \
	    src/scanners.re && \
	  cmp src/scanners.cc $(BUILD)-scanners.cc && rm -f $(BUILD)-scanners.cc && \
	  echo "src/scanners.cc matches src/scanners.re"; \
	else echo "re2c not installed: scanner check skipped"; fi

# Builds the example program alone (no tests, so no GoogleTest) with the
# build log on standard error, then prints only the HTML.  FILE reaches the
# program through the environment, so that any name works ("my notes.md").
run: export FILE := $(FILE)
run:
	@$(CMAKE) -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_TESTS=OFF \
	  -DLEDRA_DOCS=OFF >&2
	@$(CMAKE) --build $(RUN_BUILD) -j $(JOBS) --target ledra-render >&2
	@$(RUN_BUILD)/examples/ledra-render -- "$$FILE"

bench:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD)

# The batch section of the benchmark alone (bench/batch.sh): 10,000 files
# converted by ledra-render --out-dir and by shell loops over md4c.
batch-bench:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS) --target ledra-render md4c_render
	bench/batch.sh $(BENCH_BUILD)

# Adversarial input families, with and without the extension pack, in every
# output format: instructions and peak memory per byte at sizes 10x apart,
# and the growth per 10x (SIZES=n,n,... to choose them), in JOBS workers.
SIZES ?= 10000,100000,1000000
pathological:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS) --target pathological
	$(BENCH_BUILD)/bench/pathological --sizes $(SIZES) --jobs $(JOBS)

# The hunt for inputs whose cost grows faster than the input
# (bench/hunt.cc): random cases for HUNT_SECONDS in JOBS workers, each at
# sizes 10x apart on every road, steps counted exactly; findings and their
# inputs in HUNT_OUT.  hunt-sanitize runs the same cases built with ASan and
# UBSan, where only a process that dies is a finding.
HUNT_SECONDS ?= 600
HUNT_OUT ?= $(BENCH_BUILD)/hunt
HUNT_ASAN_BUILD ?= build-hunt-asan
hunt:
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS) --target hunt
	$(BENCH_BUILD)/bench/hunt --seconds $(HUNT_SECONDS) --jobs $(JOBS) --out $(HUNT_OUT)
hunt-sanitize:
	$(CMAKE) -S . -B $(HUNT_ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLEDRA_SANITIZE=ON \
	  -DLEDRA_DEBUG_CHECKS=ON -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF -DLEDRA_DOCS=OFF
	$(CMAKE) --build $(HUNT_ASAN_BUILD) -j $(JOBS) --target hunt
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(HUNT_ASAN_BUILD)/bench/hunt --seconds $(HUNT_SECONDS) --jobs $(JOBS) \
	  --out $(HUNT_ASAN_BUILD)/hunt

# Coverage-guided fuzzing with libFuzzer: the fuzz targets built with
# clang, ASan, UBSan and the debug checks (fuzz/CMakeLists.txt), seeded with
# the CommonMark examples (each with option bits that turn on every option,
# the test extensions and the pack) and the committed corpus.  `make fuzz`
# runs each target for FUZZ_SECONDS on JOBS workers, keeping what it finds
# in build-fuzz/corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS = fuzz_markdown
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= $(JOBS)
FUZZ_SEEDS = python3 fuzz/seed_corpus.py tests/data/commonmark-0.28-examples.json
fuzz-build:
	$(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLEDRA_FUZZ=ON \
	  -DLEDRA_SANITIZE=ON -DLEDRA_DEBUG_CHECKS=ON -DLEDRA_TESTS=OFF \
	  -DLEDRA_EXAMPLES=OFF -DLEDRA_DOCS=OFF -DLEDRA_INSTALL=OFF
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
fuzz: fuzz-build
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t && \
	  $(FUZZ_SEEDS) $(FUZZ_BUILD)/corpus/$$t && \
	  cp fuzz/corpus/* $(FUZZ_BUILD)/corpus/$$t/ && \
	  (cd $(FUZZ_BUILD) && fuzz/$$t -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=4096 -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) corpus/$$t) \
	  || exit 1; done

# The short run of `make check`: FUZZ_CHECK_SECONDS shared by the targets,
# on FUZZ_JOBS workers, from the seeds alone, without the CommonMark round
# trip (its open faults are replayed by the tests instead).  Any finding (a
# crash, a sanitizer or debug-check report, a failed check, a leak, an input
# slower than 10 s) fails it; the input is kept in build-fuzz/findings/.
FUZZ_CHECK_SECONDS ?= 90
fuzz-check: fuzz-build
	seconds=$$(( $(FUZZ_CHECK_SECONDS) / $(words $(FUZZ_TARGETS)) )); \
	for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_BUILD)/check-corpus/$$t && \
	  mkdir -p $(FUZZ_BUILD)/check-corpus/$$t $(FUZZ_BUILD)/findings && \
	  $(FUZZ_SEEDS) $(FUZZ_BUILD)/check-corpus/$$t && \
	  cp fuzz/corpus/* $(FUZZ_BUILD)/check-corpus/$$t/ && \
	  (cd $(FUZZ_BUILD) && LEDRA_FUZZ_ROUNDTRIP=0 fuzz/$$t -fork=$(FUZZ_JOBS) \
	    -max_total_time=$$seconds -max_len=4096 -timeout=10 \
	    -artifact_prefix=findings/ check-corpus/$$t) \
	  || exit 1; done

# The API reference: build/docs/html/index.html and build/docs/man/man3.
docs:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(BUILD) --target docs
	@echo "API reference: $(BUILD)/docs/html/index.html, $(BUILD)/docs/man/man3"

# Records the ABI of the freshly built library as the new baseline, after
# compatible additions or together with a new LEDRA_ABI_VERSION.
abi-update:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_ABI_CHECK=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target ledra
	abi/check.sh update $(BUILD)/src/libledra.so abi/libledra.abi include

format:
	clang-format -i $(FORMAT_FILES)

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
	PYTHONPATH=$(BUILD)/python-dev/lib $(PYTHON) python/bench/bench_dask.py \
	  bench/corpus/doc.md

# The JavaScript package (js/): `make wasm` builds its WebAssembly module
# (clang, lld and wasi-libc; see cmake/wasm32-wasi.cmake) and puts it into
# js/ beside ledra.js; `make js-test` runs its tests (part of `make test`);
# `make js-pack` makes the npm tarball; `make playground` serves the
# playground page; `make js-bench` compares it with markdown-it in Node.
NODE ?= node
NPM ?= npm
wasm:
	$(CMAKE) -S . -B $(WASM_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-wasi.cmake
	$(CMAKE) --build $(WASM_BUILD) --target ledra_wasm -j $(JOBS)
	cp $(WASM_BUILD)/js/ledra.wasm js/ledra.wasm
js-test: build
	cd $(BUILD) && ctest --output-on-failure -R '^js'
js-pack: wasm
	cd js && $(NPM) pack --pack-destination ../$(WASM_BUILD)
playground: wasm
	$(NODE) js/tools/serve.js js
js-bench: wasm
	$(CMAKE) -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLEDRA_BENCH=ON -DLEDRA_TESTS=OFF
	$(CMAKE) --build $(BENCH_BUILD) -j $(JOBS) --target ledra_bench
	bench/make_corpora.sh
	bench/make_gfm_corpus.sh
	NODE=$(NODE) NPM=$(NPM) js/tools/install_deps.sh $(WASM_BUILD)/js-deps
	LEDRA_JS_DEPS=$(WASM_BUILD)/js-deps $(NODE) js/bench/bench.js \
	  --native $(BENCH_BUILD)/bench/ledra_bench bench/corpus/examples.md \
	  bench/corpus/doc.md bench/corpus/gfm.md

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(UBSAN_BUILD) $(PORTABLE_BUILD) $(TSAN_BUILD) \
	  $(BENCH_BUILD) $(RUN_BUILD) $(WASM_BUILD) build-fuzz \
	  build-strict-gcc build-strict-clang build-hunt-asan
