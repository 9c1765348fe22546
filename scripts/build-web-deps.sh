#!/usr/bin/env bash
# Builds the web build's own libraries for WebAssembly from Debian's source packages (the same
# versions the desktop build links): Bullet's LinearMath, BulletCollision and BulletDynamics,
# and Dear ImGui's sources. Everything lands in build/web-deps/; the system's apt lists are not
# touched (a private source list in build/web-deps/apt is used). Idempotent: a finished step
# is skipped.
#   scripts/build-web-deps.sh [OUT_DIR]
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:-$ROOT/build/web-deps}"
JOBS="${WEB_DEPS_JOBS:-4}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
APT="$OUT/apt"
SRC="$OUT/src"
# emcc's JavaScript tools need Debian's node modules (the image's node may be a newer build).
export NODE_PATH=/usr/share/nodejs

apt_opts=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$APT/sources.list.d"
          -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache")

fetch_sources() {
  [ -f "$APT/.updated" ] && return 0
  mkdir -p "$APT/sources.list.d" "$APT/lists/partial" "$APT/cache/archives/partial"
  # The same suite and mirror as the system's own binary packages.
  cat > "$APT/sources.list.d/debian-src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get "${apt_opts[@]}" update -q >&2
  touch "$APT/.updated"
}

# source_of PACKAGE DIR_GLOB: unpacks the Debian source package once into $SRC.
source_of() {
  local pkg="$1"
  if ! ls -d "$SRC/$pkg"-*/ >/dev/null 2>&1; then
    fetch_sources
    mkdir -p "$SRC"
    (cd "$SRC" && apt-get "${apt_opts[@]}" source -q "$pkg") >&2
  fi
  ls -d "$SRC/$pkg"-*/ | head -n 1 | sed 's:/$::'
}

# Bullet 3.24: only the three libraries the engine links.
if [ ! -f "$OUT/bullet/lib/libBulletDynamics.a" ]; then
  bsrc="$(source_of bullet)"
  emcmake cmake -S "$bsrc" -B "$OUT/bullet-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$OUT/bullet" -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF \
    -DBUILD_BULLET3=OFF -DBUILD_SHARED_LIBS=OFF -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF \
    -DCMAKE_C_FLAGS="-O2" -DCMAKE_CXX_FLAGS="-O2"
  cmake --build "$OUT/bullet-build" -j "$JOBS" --target LinearMath BulletCollision BulletDynamics
  mkdir -p "$OUT/bullet/lib" "$OUT/bullet/include"
  find "$OUT/bullet-build" -name 'lib*.a' -exec cp {} "$OUT/bullet/lib/" \;
  (cd "$bsrc/src" && find . -name '*.h' -exec cp --parents {} "$OUT/bullet/include/" \;)
fi

# Dear ImGui 1.86: the sources are compiled by the web build itself.
if [ ! -f "$OUT/imgui/imgui_stdlib.cpp" ]; then
  isrc="$(source_of imgui)"
  mkdir -p "$OUT/imgui/backends"
  cp "$isrc"/*.cpp "$isrc"/*.h "$isrc"/misc/cpp/imgui_stdlib.* "$OUT/imgui/"
  cp "$isrc"/backends/imgui_impl_opengl3.cpp "$isrc"/backends/imgui_impl_opengl3.h \
     "$isrc"/backends/imgui_impl_opengl3_loader.h "$OUT/imgui/backends/"
fi
# Header-only libraries from the system's packages, seen alone (the rest of /usr/include is the
# host's and must stay out of a WebAssembly build).
mkdir -p "$OUT/include"
for h in /usr/include/nlohmann /usr/include/glm /usr/include/stb; do
  ln -sfn "$h" "$OUT/include/$(basename "$h")"
done
echo "build-web-deps: ready in $OUT"
