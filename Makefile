# The two commands of the README: `make run` and `make test`. The rest are their steps.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
.PHONY: setup page release test-build run test bench fuzz clean

setup:
	@bash scripts/setup.sh

page: setup
	npm run build

release: page
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/release -j$(JOBS)

test-build: page
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRVANTA_TEST_BUILD=ON >/dev/null
	cmake --build build/test -j$(JOBS)

run: release
	@bash scripts/run.sh build/release/Zirvanta

test: test-build
	@bash scripts/test.sh

fuzz: test-build
	bash tests/fuzz/run.sh 2000000

bench: release test-build
	@bash bench/run.sh

clean:
	rm -rf build dist
