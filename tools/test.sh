#!/usr/bin/env bash
# Builds the release and the sanitizer builds and runs every test in both,
# then the Windows cross build with its driver tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
for preset in default debug; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done
# The Windows build, cross-compiled and tested under Wine.
tools/test-windows.sh
