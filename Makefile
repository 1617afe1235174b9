# Set-up and everyday commands. Each target installs what is missing first.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/camel
PREFIX ?= /usr/local

.PHONY: all deps build build-sanitize run install docs test lint clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/driver/ostrel $(EXAMPLE) -AMPL
	@echo "The solution went to $(EXAMPLE).sol"

# Puts ostrel into $(PREFIX)/bin, where AMPL and Pyomo find it on the PATH;
# the library (libostrel.a, <ostrel/ostrel.h>, find_package(Ostrel)) into
# $(PREFIX)/lib and $(PREFIX)/include; the Python module into
# $(PREFIX)/lib/python3.X/dist-packages, where Debian's python3 finds it.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Rewrites the README's tables of options and solve codes from the code.
docs: build
	@cmake --build $(BUILD) --target docs

build-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)

lint: build
	@bash scripts/lint.sh $(BUILD)

test: build build-sanitize lint
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@bash scripts/kernel-sets.sh $(BUILD)
	@echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@# End-to-end tests preload a fixed clock into ostrel, ahead of the sanitizer runtime.
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

# The benchmark suite (bench/README.md): overhead, growth and quality, written
# to bench/results/. Needs Google Benchmark, NLopt and gnuplot besides the build's own.
.PHONY: bench
bench:
	@bash scripts/install-deps.sh bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target bench_programs ostrel_fixed_time
	@JOBS=$(JOBS) bash bench/run.sh $(BUILD)
