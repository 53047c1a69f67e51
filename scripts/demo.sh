#!/usr/bin/env bash
# Installs what is missing, builds the development driver and runs the main job on the
# bundled sample: the ink separations of samples/sample.pdf's first page, into out/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tunsel-dev
./build/release/tools/tunsel-dev/tunsel-dev separations samples/sample.pdf --page 1 --dpi 150 --out out/demo
