# The two commands of the README: `make run` and `make test`. Everything else is a step of them.
SHELL := /bin/bash
.PHONY: setup page run test test-page bench clean

setup:
	@bash scripts/setup.sh

page: setup
	npm run build

test-page: setup
	npx vitest run

clean:
	rm -rf build dist
