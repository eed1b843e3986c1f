# Thin wrapper: install what is missing, configure, build, then test, run or benchmark.
PRESET ?= default
JOBS ?= $(shell nproc)

.PHONY: all build test run bench sanitize clean

all: build

build:
	@scripts/bootstrap
	@cmake --preset $(PRESET) >/dev/null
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
