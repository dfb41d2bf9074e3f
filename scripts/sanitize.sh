#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# the instrumented tree (scripts/configure-instrumented.sh, shared with the
# fuzz targets) and runs them: use after free, leaks, overflows and undefined
# behaviour fail the run.
#
#   scripts/sanitize.sh                 GTEST_FILTER='Signal*' picks tests
#
# Environment: GEARBAY_SANITIZE_BUILD_DIR (default build-sanitize),
# GEARBAY_SANITIZE_JOBS (default: the number of cores; programs built and
# run side by side).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GEARBAY_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="${GEARBAY_SANITIZE_JOBS:-$(nproc 2>/dev/null || echo 2)}"

"$root/scripts/configure-instrumented.sh" "$build"
# Everything but the benchmarks: the tests, the deployment they start and
# the fuzz targets, which scripts/fuzz.sh then finds built.
cmake --build "$build" -j"$jobs"

# Stop at the first report; leaks count as failures.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Each test program runs once as a whole: CTest starts one instrumented
# process per test, which costs several times the tests themselves. The
# programs and their folders come from CTest's own list. GTEST_FILTER picks
# tests when run by hand.
mapfile -t programs < <(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
seen = []
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if not any(arg.startswith("--gtest_filter=") for arg in command[1:]):
        continue
    folder = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), "")
    entry = folder + "\t" + command[0]
    if entry not in seen:
        seen.append(entry)
print("\n".join(seen))
')
if [ "${#programs[@]}" -eq 0 ]; then
  echo "sanitize: no test programs found" >&2
  exit 1
fi

# Runs one program; its result line goes to <log>.result.
run_program() {
  local folder="$1" program="$2" log="$3"
  if (cd "${folder:-$(dirname "$program")}" && "$program" --gtest_brief=1) >"$log" 2>&1; then
    echo "sanitize: $(basename "$program") $(grep -oE 'PASSED  \] [0-9]+ tests?' "$log" | tail -1)" >"$log.result"
  else
    echo "sanitize: $(basename "$program") FAILED (log: $log)" >"$log.result"
  fi
}

logs=()
for entry in "${programs[@]}"; do
  folder="${entry%%$'\t'*}"
  program="${entry#*$'\t'}"
  log="$build/sanitize-$(basename "$program").log"
  rm -f "$log.result"
  logs+=("$log")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_program "$folder" "$program" "$log" &
done
wait

# The result files, not the exit statuses, decide: one is written whatever
# became of the run, and its absence is a failure too.
failed=0
for log in "${logs[@]}"; do
  if [ -f "$log.result" ]; then
    cat "$log.result"
  else
    echo "sanitize: $(basename "$log" .log) FAILED (no result; log: $log)"
  fi
  if ! [ -f "$log.result" ] || grep -q ' FAILED (' "$log.result"; then
    grep -m1 -B2 -A30 -E 'ERROR: |runtime error:|FAILED' "$log" || tail -40 "$log"
    failed=1
  fi
done
exit "$failed"
