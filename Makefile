# Entry points: `make play` and `make test` do all set-up on a fresh Debian machine.
JOBS    ?= $(shell nproc)
RELEASE := build/release
ASAN    := build/asan
CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
PLAY_ARGS ?=

export ASAN_OPTIONS  ?= detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
# Tests never read a terminal and never pop up windows or sound devices.
export SDL_AUDIODRIVER ?= dummy

.PHONY: all deps play test test-release test-asan bench docs build-release build-asan clean

all: build-release

deps:
	@./scripts/install-deps.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release

$(ASAN)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DPLATFORMER_SANITIZE=ON -DPLATFORMER_BENCH=OFF

build-release: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

play: build-release
	$(RELEASE)/apps/platformer/platformer $(PLAY_ARGS)

test-release: build-release
	ctest --test-dir $(RELEASE) -j $(JOBS) --output-on-failure --no-tests=error </dev/null

test-asan: build-asan
	ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure --no-tests=error </dev/null

test: test-release test-asan

bench: build-release
	@for b in $(RELEASE)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The component reference is generated from the reflection registry (tests check it is current).
docs: build-release
	$(RELEASE)/apps/platformer/platformer --types > docs/components.md

clean:
	rm -rf build
