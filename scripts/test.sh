#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh          release build (RelWithDebInfo)
#   scripts/test.sh asan     the libraries' tests under AddressSanitizer + UBSan
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
bash scripts/setup.sh
jobs="$(nproc)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
