#!/usr/bin/env bash
# Cross-builds the Windows driver and passes (mingw-w64), installs them into a
# fresh tree and runs the driver tests against it under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
# The build runs the assembler under Wine; boot the prefix first so that
# parallel build steps do not race to create it.
if [ ! -e "${WINEPREFIX:-$HOME/.wine}/system.reg" ]; then
  wineboot -i > /dev/null 2>&1
  wineserver -w
fi
cmake --preset windows
cmake --build --preset windows
rm -rf build/windows/test-install
cmake --install build/windows --prefix build/windows/test-install
python3 /usr/lib/llvm-14/build/utils/lit/lit.py -sv -j "$(nproc)" \
  --param target=windows \
  --param tolvex_prefix="$PWD/build/windows/test-install" \
  --param source_dir="$PWD" \
  tests/driver "$@"
