# Thin wrapper: install what is missing, configure, build, then test, run or benchmark.
PRESET ?= default
JOBS ?= $(shell nproc)
# BATCHED=1 compiles every target in unity batches of 8 files, for cold builds such as CI's: each batch parses
# and instantiates the common headers once rather than once per file. BATCHED=0 compiles file by file. Unset,
# the build folder keeps what it was configured with (at first the preset's own setting: the default preset
# file by file, so that an edit recompiles only the edited file).
# BENCHMARKS=0 leaves the benchmark programs out of the build (a run that only tests, such as CI's, need not
# compile them); BENCHMARKS=1 puts them back. Unset, the build folder keeps its setting.
CONFIGURE_FLAGS := $(if $(filter 1,$(BATCHED)),-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8) \
                   $(if $(filter 0,$(BATCHED)),-DCMAKE_UNITY_BUILD=OFF) \
                   $(if $(filter 0,$(BENCHMARKS)),-DKAVELO_BUILD_BENCHMARKS=OFF) \
                   $(if $(filter 1,$(BENCHMARKS)),-DKAVELO_BUILD_BENCHMARKS=ON)

.PHONY: all build test run bench sanitize clean

all: build

build:
	@scripts/bootstrap
	@cmake --preset $(PRESET) $(CONFIGURE_FLAGS) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

sanitize:
	@$(MAKE) --no-print-directory test PRESET=sanitize

run: build
	@PRESET=$(PRESET) scripts/run

bench: build
	@set -e; for b in $$(find build/$(PRESET)/bench -type f -name '*_bench' -perm -u+x | sort); do \
		echo "== $$b"; $$b $(BENCH_ARGS); done

clean:
	@rm -rf build
