#!/usr/bin/env bash
# Configures the instrumented tree that scripts/sanitize.sh and scripts/fuzz.sh
# share: clang with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage on every target (fuzz/CMakeLists.txt), the tests and
# the fuzz targets, no benchmarks, warnings as errors as in the gcc build
# (scripts/build.sh). One build serves the sanitized test run and the fuzzers.
#
#   scripts/configure-instrumented.sh BUILD_DIR
#
# -O1 with line tables only keeps the instrumented build quick while reports
# still name files and lines; assertions stay on. The configure output goes
# to BUILD_DIR/instrumented-configure.log.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "$#" -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build="$1"

compiler="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "$compiler" ]; then
  echo "instrumented build: clang++ not found (packages clang, libclang-rt-14-dev)" >&2
  exit 1
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DGEARBAY_WERROR=ON \
  -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DGEARBAY_FUZZ=ON -DGEARBAY_BUILD_TESTS=ON -DGEARBAY_BUILD_BENCHMARKS=OFF "${launcher[@]}" \
  >"$build/instrumented-configure.log" 2>&1 || {
  cat "$build/instrumented-configure.log" >&2
  echo "instrumented build: configure failed" >&2
  exit 1
}
