# Set-up and everyday commands. Each target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/rosenbrock

.PHONY: all deps build run test clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/driver/ostrel $(EXAMPLE) -AMPL
	@echo "The solution went to $(EXAMPLE).sol"

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
