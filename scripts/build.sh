#!/usr/bin/env bash
# Configures and builds Gearbay into build/ (deployment folder: build/deploy).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G Ninja -DGEARBAY_WERROR=ON "$@"
cmake --build "$root/build" -j"$(nproc)"
