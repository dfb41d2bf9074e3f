#!/usr/bin/env bash
# Installs what is needed, builds Gearbay with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
# Line tables and function names (-g1) rather than full debug information:
# enough for a backtrace, and far quicker to compile and link.
"$root/scripts/build.sh" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"
# Every test again, built with clang, AddressSanitizer and UndefinedBehaviorSanitizer.
"$root/scripts/sanitize.sh"
"$root/scripts/tsan.sh"
# The parsers of outside input under libFuzzer with ASan and UBSan, briefly;
# the fuzz targets come from the build scripts/sanitize.sh made.
"$root/scripts/fuzz.sh" 20
