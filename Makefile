# Entry points: `make play` and `make test` do all set-up on a fresh Debian machine.
JOBS    ?= $(shell nproc)
RELEASE := build/release
ASAN    := build/asan
FUZZ    := build/fuzz
WEB_BUILD := build/web-build
WEB_DEPS  := build/web-deps
WEB       := build/web
WEB_PORT  ?= 8000
# emcc's JavaScript tools need Debian's node modules (the image's node may be a newer build).
WEB_ENV   := NODE_PATH=/usr/share/nodejs
# make fuzz: seconds per target, and fuzzing processes per target.
FUZZ_SECONDS ?= 600
FUZZ_JOBS    ?= 1
FUZZ_TARGETS := scene input_script animation wav prefs url settings trigger_script game_prefs
CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
PLAY_ARGS ?=

export ASAN_OPTIONS  ?= detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
# Tests never read a terminal and never pop up windows or sound devices.
export SDL_AUDIODRIVER ?= dummy

.PHONY: all deps play test test-release test-asan test-web test-web-node bench docs build-release build-asan build-fuzz fuzz soak clean web serve-web web-deps

all: build-release

deps:
	@./scripts/install-deps.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release

$(ASAN)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DPLATFORMER_SANITIZE=ON -DPLATFORMER_BENCH=OFF

$(FUZZ)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DPLATFORMER_SANITIZE=ON -DPLATFORMER_FUZZ=ON -DPLATFORMER_BENCH=OFF

build-release: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

build-fuzz: deps $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_all

# Each target for FUZZ_SECONDS, seeded from the committed corpus (fuzz/corpus/NAME) and the
# project's own files; new inputs go to build/fuzz/corpus/NAME, findings (and the logs of
# FUZZ_JOBS > 1) to build/fuzz/findings/NAME.
fuzz_seeds_scene        := assets/scenes assets/prefabs
fuzz_seeds_input_script := assets/scripts
fuzz_seeds_animation    := assets/animation assets/animation/clips
fuzz: build-fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ)/corpus/$$t $(FUZZ)/findings/$$t; \
	  echo "== fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  case $$t in scene) seeds="$(fuzz_seeds_scene)";; input_script) seeds="$(fuzz_seeds_input_script)";; \
	    animation) seeds="$(fuzz_seeds_animation)";; *) seeds="";; esac; \
	  abs=""; for s in $(FUZZ)/corpus/$$t fuzz/corpus/$$t $$seeds; do abs="$$abs $(CURDIR)/$$s"; done; \
	  ( cd $(FUZZ)/findings/$$t && $(CURDIR)/$(FUZZ)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=30 \
	    -rss_limit_mb=3072 $$( [ $(FUZZ_JOBS) -gt 1 ] && echo -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) ) \
	    -print_final_stats=1 -artifact_prefix=$(CURDIR)/$(FUZZ)/findings/$$t/ $$abs ) || exit 1; \
	done

# The demo level's tapes looping for SOAK_SECONDS of game time in one process of the sanitizer
# build, sampling memory and live objects after every round; not part of make test. A small
# quarantine keeps the sanitizer's own holding of freed memory from reading as growth.
SOAK_SECONDS ?= 3600
soak: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS) --target soak
	ASAN_OPTIONS=$(ASAN_OPTIONS):quarantine_size_mb=16 LD_PRELOAD=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so:/usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0 \
	  ALSOFT_DRIVERS=null $(ASAN)/tests/soak/soak $(SOAK_SECONDS)

play: build-release
	$(RELEASE)/apps/platformer/platformer $(PLAY_ARGS)

test-release: build-release
	ctest --test-dir $(RELEASE) -j $(JOBS) --output-on-failure --no-tests=error </dev/null

test-asan: build-asan
	ctest --test-dir $(ASAN) -j $(JOBS) --output-on-failure --no-tests=error </dev/null

# The web build in headless Chromium emulating a phone, against the desktop build on the same
# tape (screenshots, console and drift in build/web-test).
test-web: web build-release
	node tests/web/browser_test.mjs --web $(WEB) --assets assets \
	  --platformer $(RELEASE)/apps/platformer/platformer --out build/web-test

# The engine's window-less suites (tests/core, tests/physics) compiled for WebAssembly and run
# under node, so that a fault only the web build shows is caught. (This emscripten's node
# runtime reads its .wasm with fetch when node has one, which cannot read a path.)
WEB_TESTS := build/web-tests-build
$(WEB_TESTS)/build.ninja:
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_TESTS) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DPLATFORMER_WEB_DEPS=$(CURDIR)/$(WEB_DEPS) -DPLATFORMER_WEB_TESTS=ON

test-web-node: web-deps $(WEB_TESTS)/build.ninja
	$(WEB_ENV) cmake --build $(WEB_TESTS) -j $(JOBS) --target web_tests
	@for s in core physics; do echo "== $$s under node"; \
	  (cd $(WEB_TESTS)/web-tests/$$s && node --no-experimental-fetch test_$$s.js --gtest_brief=1) || exit 1; done

test: test-release test-asan test-web test-web-node

bench: build-release
	@for b in $(RELEASE)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The web version: build/web/ holds the page, game.js, game.wasm and game.data (the assets);
# any static server can serve the folder. Its libraries come from Debian's sources.
web-deps: deps
	$(WEB_ENV) ./scripts/build-web-deps.sh $(WEB_DEPS)

$(WEB_BUILD)/build.ninja:
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DPLATFORMER_WEB_DEPS=$(CURDIR)/$(WEB_DEPS)

web: web-deps $(WEB_BUILD)/build.ninja
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target platformer_web
	mkdir -p $(WEB)
	cp $(WEB_BUILD)/apps/platformer/game.js $(WEB_BUILD)/apps/platformer/game.wasm \
	  $(WEB_BUILD)/apps/platformer/game.data $(WEB)/
	cp web/shell.html $(WEB)/index.html

# Serves build/web on this machine only (WEB_HOST=0.0.0.0 to open it from a phone on the same
# network).
WEB_HOST ?= 127.0.0.1
serve-web: web
	@echo "serving $(WEB) on http://$(WEB_HOST):$(WEB_PORT)/"
	python3 -m http.server --bind $(WEB_HOST) --directory $(WEB) $(WEB_PORT)

# The component reference is generated from the reflection registry (tests check it is current).
docs: build-release
	$(RELEASE)/apps/platformer/platformer --types > docs/components.md

clean:
	rm -rf build
