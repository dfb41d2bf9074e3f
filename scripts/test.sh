#!/usr/bin/env bash
# Installs what is needed, builds Gearbay with its tests and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)"
# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
"$root/scripts/sanitize.sh"
# The parsers of outside input under libFuzzer with ASan and UBSan, briefly.
"$root/scripts/fuzz.sh" 20
