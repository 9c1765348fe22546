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
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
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
echo "install-deps: done"
