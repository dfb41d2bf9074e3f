#!/usr/bin/env bash
# Installs what is needed, builds Gearbay and starts it from its deployment
# folder. On a desktop (DISPLAY or WAYLAND_DISPLAY set) it opens its windows;
# without one, or with QEL_HEADLESS_SCRIPT set, it runs on the headless
# presenter (see README.md).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/deploy/Gearbay" "$@"
