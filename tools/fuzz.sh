#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target of tests/fuzz for
# SECONDS seconds, at most 8 at once (FUZZ_JOBS), or only the TARGETs named:
#   tools/fuzz.sh SECONDS [TARGET...]      TARGET: catalogue, chip_file, ...
# FUZZ_FLAGS adds libFuzzer flags (FUZZ_FLAGS=-len_control=0 tries long
# inputs from the start). Fails on any finding: a crash, a leak, an input
# slower than 10 s, a sanitizer report, a broken property, or a file left in
# the temporary directory. Each target's corpus grows in
# build/fuzz/runs/<target>/corpus, from run to run, from the seeds of
# tests/fuzz/corpus/<target>; the log and the findings of the last run are
# kept beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
jobs=${FUZZ_JOBS:-8}
[ "$jobs" -gt 8 ] && jobs=8

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 8

bin=build/fuzz/tests/fuzz
runs=build/fuzz/runs
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for program in "$bin"/*_fuzz; do
    name=$(basename "$program")
    targets+=("${name%_fuzz}")
  done
fi

run_target() {
  local name=$1 dir=$runs/$1
  # The corpus grows from run to run; findings and the log are this run's.
  rm -rf "$dir/findings" "$dir/tmp" "$dir/log"
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/tmp"
  local dict=()
  [ -f "tests/fuzz/dict/$name.dict" ] && dict=(-dict="tests/fuzz/dict/$name.dict")
  local status=0
  # The target's own output (prompts, help texts, reports) is discarded;
  # libFuzzer's and the sanitizers' reports stay in the log. A broken
  # property shows there as a deadly signal under fuzz::broken; running the
  # program on the finding prints the property.
  env -u TEMP -u TMP TMPDIR="$PWD/$dir/tmp" \
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin/${name}_fuzz" "$dir/corpus" "tests/fuzz/corpus/$name" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" ${FUZZ_FLAGS:-} \
    </dev/null >"$dir/log" 2>&1 || status=$?
  local left
  left=$(find "$dir/tmp" -mindepth 1 | head -5)
  if [ -n "$left" ]; then
    echo "files left behind:" >>"$dir/log"
    echo "$left" >>"$dir/log"
    [ $status -eq 0 ] && status=1
  fi
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  if [ $status -eq 0 ]; then
    printf '%-22s ok      %10s executions\n' "$name" "${execs:-?}"
  else
    printf '%-22s FAILED  %10s executions (status %d, see %s/log)\n' "$name" "${execs:-?}" "$status" "$dir"
  fi
  return $status
}

echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at once"
failed=0
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$bin/${name}_fuzz" ]; then
    echo "no fuzz target $name" >&2
    failed=1
    continue
  fi
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ $failed -ne 0 ]; then
  echo "fuzzing found something (inputs in $runs/*/findings)" >&2
  exit 1
fi
echo "fuzzing found nothing"
