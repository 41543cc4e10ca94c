# The two commands of the README: `make run` and `make test`. The rest are their steps.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
.PHONY: setup page release test-build run test bench fuzz clean install uninstall

setup:
	@bash scripts/setup.sh

page: setup
	npm run build

release: page
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build build/release -j$(JOBS)

# Under PREFIX (DESTDIR honoured); uninstall removes what the last install wrote.
install: release
	cmake --install build/release

uninstall:
	cmake --build build/release --target uninstall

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
