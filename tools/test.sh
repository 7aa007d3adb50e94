#!/usr/bin/env bash
# Builds the release and the sanitizer builds and runs every test in both,
# runs every fuzz target for a short while over its seeds, then the Windows
# cross build with its driver tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
for preset in default debug; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done
# Ten seconds per fuzz target catch a reader that breaks on its seeds or
# close to them; tools/fuzz.sh with a longer time searches further.
tools/fuzz.sh 10
# The Windows build, cross-compiled and tested under Wine.
tools/test-windows.sh
