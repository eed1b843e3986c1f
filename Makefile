# Thin wrapper: install what is missing, configure, build, then test, run or benchmark.
PRESET ?= default
JOBS ?= $(shell nproc)
BUILD_DIR := build/$(PRESET)
# BATCHED=1 compiles every target in unity batches of 32 files, for cold builds such as CI's: each batch parses
# and instantiates the common headers once rather than once per file (a few targets keep batches of 16, see
# cmake/KaveloHelpers.cmake). BATCHED=0 compiles file by file, so that
# an edit recompiles only the edited file.
# BENCHMARKS=0 leaves the benchmark programs out of the build (a run that only tests, such as CI's, need not
# compile them); BENCHMARKS=1 puts them back, and `make bench` does so by itself.
# WERROR=1 makes every compiler warning an error (-DKAVELO_WERROR=ON, as CI builds); WERROR=0 turns that off.
# Unset, a build folder that exists keeps what it was configured with; a cold one (no CMakeCache.txt yet) is
# configured for a cold build, as CI's: BATCHED=1 and BENCHMARKS=0.
ifeq ($(wildcard $(BUILD_DIR)/CMakeCache.txt),)
BATCHED ?= 1
BENCHMARKS ?= 0
COLD_NOTE = @echo "make: configuring the new build folder $(BUILD_DIR) for a cold build: unity batches of 32 files, \
$(if $(filter 1,$(BENCHMARKS)),with,without) benchmarks (BATCHED=0 compiles file by file)"
endif
CONFIGURE_FLAGS = $(if $(filter 1,$(BATCHED)),-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=32) \
                  $(if $(filter 0,$(BATCHED)),-DCMAKE_UNITY_BUILD=OFF) \
                  $(if $(filter 0,$(BENCHMARKS)),-DKAVELO_BUILD_BENCHMARKS=OFF) \
                  $(if $(filter 1,$(BENCHMARKS)),-DKAVELO_BUILD_BENCHMARKS=ON) \
                  $(if $(filter 1,$(WERROR)),-DKAVELO_WERROR=ON) \
                  $(if $(filter 0,$(WERROR)),-DKAVELO_WERROR=OFF)

# `make fuzz` runs every fuzz target for FUZZ_SECONDS from its committed corpus (new inputs go to
# build/fuzz/corpus, crashing ones to build/fuzz/crashes); it fails at the first target that finds a crash.
FUZZ_SECONDS ?= 60

.PHONY: all configure build test run bench sanitize fuzz clean

all: build

configure:
	@scripts/bootstrap
	$(COLD_NOTE)
	@cmake --preset $(PRESET) $(CONFIGURE_FLAGS) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

sanitize:
	@$(MAKE) --no-print-directory test PRESET=sanitize

# Only what scripts/run starts: the program, the local stand-in for the service and the generated assets.
run: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target kavelo_program
	@PRESET=$(PRESET) scripts/run

bench: BENCHMARKS = 1
bench: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target kavelo_benchmarks
	@set -e; for b in $$(find build/$(PRESET)/bench -type f -name '*_bench' -perm -u+x | sort); do \
		echo "== $$b"; $$b $(BENCH_ARGS); done

fuzz:
	@scripts/bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@set -e; mkdir -p build/fuzz/crashes; \
	for corpus in tests/fuzz/corpus/*/; do \
		name=$$(basename $$corpus); mkdir -p build/fuzz/corpus/$$name; \
		echo "== fuzz_$$name for $(FUZZ_SECONDS) s"; \
		build/fuzz/tests/fuzz/fuzz_$$name -max_total_time=$(FUZZ_SECONDS) -timeout=20 -print_final_stats=1 \
			-artifact_prefix=build/fuzz/crashes/$$name- build/fuzz/corpus/$$name $$corpus 2>build/fuzz/$$name.log \
			|| { tail -n 60 build/fuzz/$$name.log; echo "fuzz_$$name found a fault: its input is in build/fuzz/crashes"; exit 1; }; \
		grep -E '^stat::number_of_executed_units|^Done' build/fuzz/$$name.log || true; \
	done

clean:
	@rm -rf build
