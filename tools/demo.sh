#!/usr/bin/env bash
# Builds the driver and the simulated passes, installs them into ./install,
# sets the installation up with a configuration store inside that tree and
# builds the example programs for the dsPIC30F6014 in a scratch directory,
# printing the memory usage map of each.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tools/deps.sh
cmake --preset default
cmake --build --preset default
cmake --install build/default --prefix install
export TOLVEX_REGISTRY="$root/install/registry"
install/bin/tolvex --setup="$root/install"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build() {
  local name=$1
  shift
  echo
  echo "=== examples/$name: tolvex --chip=30F6014 $*"
  mkdir -p "$work/$name"
  cp "examples/$name"/* "$work/$name"/
  (cd "$work/$name" && "$root/install/bin/tolvex" --chip=30F6014 "$@")
}
build blink blink.c
build data data.c
build twofile main.c counter.c delay.as
