#!/usr/bin/env bash
# Installs what is needed, builds Gearbay and starts it from its deployment folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/deploy/Gearbay" "$@"
