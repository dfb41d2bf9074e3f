#!/usr/bin/env bash
# Installs the Debian packages that building and testing Gearbay needs.
# Idempotent: asks apt only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libexpat1-dev nlohmann-json3-dev libpcre2-dev libpng-dev libpixman-1-dev libfmt-dev libmimalloc-dev
  clang libclang-rt-14-dev
  libhidapi-dev libudev-dev
  libusb-1.0-0-dev libssl-dev
  protobuf-compiler libprotobuf-dev
  libzip-dev
  libcairo2-dev
  libpango1.0-dev
  libgtk-3-dev libx11-dev xvfb xauth fonts-dejavu-core
  python3
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
