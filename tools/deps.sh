#!/usr/bin/env bash
# Installs the Debian packages a job needs, when missing:
#   tools/deps.sh demo   the build of the driver, the passes and the data
#                        (tools/demo.sh)
#   tools/deps.sh test   that, the unit and driver tests (Chromium among
#                        them), the fuzz targets and the Windows cross build
#                        with Wine (tools/test.sh); the default
# Prints "installing: ..." first when something is missing.
set -euo pipefail
job=${1:-test}
build=(cmake ninja-build g++)
case "$job" in
  demo) wanted=("${build[@]}") ;;
  # GoogleTest and lit with FileCheck: the tests; Chromium: the test that
  # measures the HTML memory report in a browser; make (Ninja and CMake are
  # above) and clangd: the tests of the make, Ninja and CMake examples and
  # of the compilation database; clang with its libFuzzer
  # and sanitizer run-times: the fuzz targets (tools/fuzz.sh); mingw-w64 and
  # Wine: the Windows cross build and its tests (tools/test-windows.sh);
  # python3-jsonschema with python3-rfc3987 (which checks URIs): the test
  # that validates the --sarif log against the SARIF schema.
  # Debian only suggests wine64-preloader; without it Wine now and then fails
  # to start a process.
  test) wanted=("${build[@]}" googletest libgtest-dev llvm-14-tools python3 chromium make clangd
                python3-jsonschema python3-rfc3987
                clang-14 libclang-rt-14-dev
                g++-mingw-w64-x86-64-posix wine wine64 wine64-preloader) ;;
  *) echo "usage: tools/deps.sh [demo|test]" >&2; exit 2 ;;
esac
need=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}"
fi
