#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: packages that are
# already present are skipped, and nothing is fetched when all of them are there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libbullet-dev libsdl2-dev libimgui-dev libstb-dev libopenal-dev
  libegl-dev libgl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri xvfb xauth
  nlohmann-json3-dev libglm-dev libgtest-dev libgmock-dev libbenchmark-dev ccache
  clang libclang-rt-14-dev fonts-dejavu-core
  xdotool  # drives the editor's window under Xvfb for its screenshots
  # The web build and its browser test: emscripten (its clang, libc++, GL and OpenAL for
  # WebAssembly), the browser, node for the test's driver, python3 for make serve-web, and
  # dpkg-dev for the Debian sources the web build compiles (Bullet, Dear ImGui).
  emscripten chromium python3 dpkg-dev xz-utils
)
# node and npm: a machine may have its own node (with npm) instead of Debian's packages.
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The browser test's driver (puppeteer-core, which drives the system's chromium and downloads
# no browser of its own), pinned by tests/web/package-lock.json.
install_node_modules() {
  local dir
  dir="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
  if [ ! -d "$dir/node_modules/puppeteer-core" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    echo "install-deps: npm ci in tests/web"
    (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  install_node_modules
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and not root; sudo is not available." >&2
  echo "install-deps: run this script as root, or install them with your package manager." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" || {
  echo "install-deps: apt-get install failed for: ${missing[*]}" >&2
  exit 1
}
install_node_modules
echo "install-deps: done"
