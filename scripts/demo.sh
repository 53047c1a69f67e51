#!/usr/bin/env bash
# Installs what is missing, builds, and opens the viewer on the bundled sample. Without a
# display it runs the viewer's self-test on the sample in a hidden window instead and shows
# its lines.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tunsel
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/release/app/tunsel samples/sample.pdf
fi
QT_QPA_PLATFORM=offscreen ./build/release/app/tunsel --self-test samples/sample.pdf
