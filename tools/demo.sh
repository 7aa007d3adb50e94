#!/usr/bin/env bash
# A first look at Tolvex: installs the packages the build needs, builds the
# driver, the simulated passes and their data (no tests) in build/demo-tree,
# installs them into ./install with a configuration store inside that tree,
# and builds the example programs for the dsPIC30F6014, each in its own
# directory under build/demo. The terminal gets a few lines of progress; the
# package manager's, the compiler's and the driver's full output go to
# build/demo/demo.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build/demo
log=$root/$out/demo.log
registry=$root/install/registry
rm -rf "$out"
mkdir -p "$out"
: > "$log"

# quietly COMMAND...: COMMAND's output goes to the log; when it fails, its
# last lines are shown and the demo ends.
quietly() {
  printf '\n$ %s\n' "$*" >> "$log"
  if ! "$@" >> "$log" 2>&1; then
    echo "failed: $*" >&2
    echo "--- last lines of $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
  fi
}

echo "Tolvex demo (full log: $out/demo.log)"
echo "[1/5] packages for the build: cmake ninja-build g++"
quietly tools/deps.sh demo
if grep -q '^installing:' "$log"; then
  echo "      $(grep -m1 '^installing:' "$log")"
fi
echo "[2/5] configuring build/demo-tree (release, without the tests)"
quietly cmake -S . -B build/demo-tree -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEX_TESTS=OFF
echo "[3/5] building the driver, the ten passes and the C library"
quietly cmake --build build/demo-tree
echo "[4/5] installing into install/ and writing its configuration store install/registry"
quietly cmake --install build/demo-tree --prefix install
export TOLVEX_REGISTRY=$registry
quietly install/bin/tolvex --setup="$root/install"
echo "[5/5] building the examples in $out/"

# example NAME FILES...: builds examples/NAME in build/demo/NAME with a map
# file and the memory usage map as a file.
example() {
  local name=$1
  shift
  local dir=$out/$name sources=()
  for f in "$@"; do sources+=("../../../examples/$name/$f"); done
  mkdir -p "$dir"
  echo
  echo "  examples/$name, in $dir:"
  echo "    tolvex --chip=30F6014 -M --summary=default,+file ${sources[*]}"
  (cd "$dir" && quietly "$root/install/bin/tolvex" --chip=30F6014 -M --summary=default,+file "${sources[@]}")
  # The summary's two main lines, as the driver printed them.
  (cd "$dir" && cat ./*.mum) | grep -E '^ +(Program|Data) space +used' | sed 's/^ */    /'
  echo "    $dir/: $(cd "$dir" && ls | paste -sd ' ')"
}
example blink blink.c
example data data.c
example twofile main.c counter.c delay.as

# Where --setup writes without TOLVEX_REGISTRY (driver/config/configuration_posix.cc).
xdg=${XDG_CONFIG_HOME:-}
if [ "${xdg:0:1}" = / ]; then
  store=$xdg/tolvex/registry
else
  store=~/.config/tolvex/registry
fi
cat <<EOF

Each directory holds the program's hex file (.hex; the passes are a simulated
tool chain, so it does not run on a chip), the linker map (.map), the memory
usage map the driver printed (.mum), the symbol file (.sym), the listing
(.lst), the debugger files (.cod, .cof) and, for a program of several
sources, their objects (.obj).

To use the installed driver from a shell (README.md, "Using tolvex yourself"):
  export PATH="$root/install/bin:\$PATH"
  export TOLVEX_REGISTRY="$registry"
or, instead of TOLVEX_REGISTRY, write your own store ($store) once:
  tolvex --setup="$root/install"
then build your main.c in its directory:
  tolvex --chip=30F6014 main.c
EOF
