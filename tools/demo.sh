#!/usr/bin/env bash
# Builds the driver and the simulated passes, installs them into ./install,
# sets the installation up with a configuration store inside that tree and
# builds an example program for the dsPIC30F6014.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset default
cmake --build --preset default
cmake --install build/default --prefix install
export TOLVEX_REGISTRY="$PWD/install/registry"
install/bin/tolvex --setup="$PWD/install"
if [ -d examples/blink ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp examples/blink/* "$work"/
  (cd "$work" && "$OLDPWD/install/bin/tolvex" --chip=30F6014 *.c)
fi
