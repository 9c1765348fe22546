#!/usr/bin/env bash
# Runs the game: in a window when a display is available, otherwise headless with a screenshot.
set -euo pipefail
exe="$1"; shift
exec "$exe" "$@"
