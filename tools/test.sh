#!/usr/bin/env bash
# Builds the release and the sanitizer builds and runs every test in both,
# runs every fuzz target for a short while over its seeds, then the Windows
# cross build with its driver tests under Wine, and ends with one summary of
# every suite. A suite that fails does not stop the others: the run takes
# minutes, and one run should show every failure, a sanitizer's and Wine's
# alike. The status is 1 when any suite failed or could not run.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test || exit 1
# What each suite leaves for the summary (tools/test-summary.py reads it).
results=$PWD/build/test-results
rm -rf "$results"
mkdir -p "$results"
for preset in default debug; do
  echo "== unit and driver tests, preset $preset"
  if cmake --preset "$preset" && cmake --build --preset "$preset"; then
    echo 0 > "$results/build-$preset.status"
    LIT_OPTS="--output='$results/driver-$preset.json'" \
      ctest --preset "$preset" -j "$(nproc)" --output-junit "$results/ctest-$preset.xml"
  else
    echo 1 > "$results/build-$preset.status"
  fi
done
# Ten seconds per fuzz target catch a reader that breaks on its seeds or
# close to them; tools/fuzz.sh with a longer time searches further.
echo "== fuzz targets"
tools/fuzz.sh 10 | tee "$results/fuzz.log"
echo "${PIPESTATUS[0]}" > "$results/fuzz.status"
# The Windows build, cross-compiled and tested under Wine.
echo "== Windows build under Wine"
LIT_OPTS="--output='$results/windows.json'" tools/test-windows.sh
echo $? > "$results/windows.status"
exec python3 tools/test-summary.py "$results"
