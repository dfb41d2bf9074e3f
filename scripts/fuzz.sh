#!/usr/bin/env bash
# Builds the libFuzzer targets in the instrumented tree (clang, ASan, UBSan;
# scripts/configure-instrumented.sh, shared with scripts/sanitize.sh) and runs
# each of them for a fixed time from its seed corpus, side by side.
#
#   scripts/fuzz.sh [seconds-per-target]      default 20
#
# Environment: GEARBAY_FUZZ_BUILD_DIR (default: GEARBAY_SANITIZE_BUILD_DIR,
# else build-sanitize), GEARBAY_FUZZ_JOBS (targets run side by side; default:
# the number of cores).
#
# Fails on any crash, leak, sanitizer report, hang or time-out; prints one
# line per target. A failing input is kept in <build>/fuzz-artifacts/<target>/
# and can be replayed with: <build>/fuzz/<target> <that file>
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
build="${GEARBAY_FUZZ_BUILD_DIR:-${GEARBAY_SANITIZE_BUILD_DIR:-$root/build-sanitize}}"
cores="$(nproc 2>/dev/null || echo 2)"
jobs="${GEARBAY_FUZZ_JOBS:-$cores}"

# Memory of one target run. Low enough that a small input unfolding into a
# tree far beyond the readers' bound (tens of millions of nodes, gigabytes)
# fails the run, high enough for the largest tree the bound lets through
# under the sanitizers.
rss_limit_mb=1024

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds-per-target]" >&2
  exit 2
fi

"$root/scripts/configure-instrumented.sh" "$build" || exit 1
# Only the fuzz targets; after scripts/sanitize.sh they are built already.
if ! cmake --build "$build" --target gearbay_fuzzers -j"$cores" >"$build/fuzz-build.log" 2>&1; then
  grep -E 'error|FAILED|undefined reference' "$build/fuzz-build.log" | cut -c1-300 | head -30 >&2
  echo "fuzz: build failed (log: $build/fuzz-build.log)" >&2
  exit 1
fi

targets=()
for source in "$root"/fuzz/*_fuzzer.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

# UBSan and ASan stop at the first report; leaks count as failures.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

runs="$build/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs" "$build/fuzz-artifacts"

# Runs one target; its summary line goes to runs/<target>.summary.
run_target() {
  local target="$1"
  local binary="$build/fuzz/$target"
  local seeds="$root/fuzz/corpus/$target"
  local corpus="$runs/$target.corpus"
  local artifacts="$build/fuzz-artifacts/$target/"
  local log="$runs/$target.log"
  # New inputs go into a scratch copy; the seed corpus in the tree stays as it is.
  mkdir -p "$corpus" "$artifacts"
  local inputs=("$corpus")
  if [ -d "$seeds" ]; then
    inputs+=("$seeds")
  fi
  local status=0
  "$binary" "${inputs[@]}" \
    -max_total_time="$seconds" -rss_limit_mb="$rss_limit_mb" -timeout=10 -detect_leaks=1 \
    -print_final_stats=1 -artifact_prefix="$artifacts" >"$log" 2>&1 || status=$?

  local execs coverage
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  if [ "$status" -eq 0 ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' "$log"; then
    printf '%-22s ok      %8s runs  cov %-6s %ss\n' "$target" "${execs:-?}" "${coverage:-?}" "$seconds" >"$runs/$target.summary"
    return 0
  fi
  local kind
  kind="$(grep -oE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer): [a-z -]+|runtime error: .*' "$log" |
    head -1 | sed 's/^ERROR: //; s/ *$//')"
  local artifact
  artifact="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | head -1)"
  printf '%-22s FAILED  %s  input: %s  log: %s\n' "$target" "${kind:-exit status $status}" "${artifact:-none}" "$log" \
    >"$runs/$target.summary"
  return 1
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_target "$target" &
done
wait

# The summaries, not the exit statuses, decide: they are written whatever
# became of the run.
failed=0
for target in "${targets[@]}"; do
  if [ -f "$runs/$target.summary" ]; then
    cat "$runs/$target.summary"
    if grep -q FAILED "$runs/$target.summary"; then
      failed=1
    fi
  else
    printf '%-22s FAILED  no result\n' "$target"
    failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzz: FAILED (details in $runs)"
  for target in "${targets[@]}"; do
    if grep -q FAILED "$runs/$target.summary" 2>/dev/null; then
      echo "---- $target"
      grep -m1 -B2 -A25 -E 'ERROR: |runtime error:|deadly signal' "$runs/$target.log" || tail -30 "$runs/$target.log"
    fi
  done
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets passed"
