#!/usr/bin/env bash
# Installs the Debian packages Quovanta needs to build, run and test, when missing.
# As root it runs apt-get; otherwise it prints the exact command to run.
set -euo pipefail

packages=(cmake g++ make pkg-config ccache
          qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql libpq-dev libgl-dev
          libsodium-dev fonts-dejavu-core libjpeg-dev libqpdf-dev)
# The tests also build the link dialog's embedded browser (-DQV_WITH_WEBENGINE), which the
# plain build leaves out when Qt WebEngine is missing.
if [[ "${1:-}" == "--test" ]]; then
    packages+=(postgresql libbenchmark-dev poppler-utils clang clang-format libclang-rt-14-dev
               qt6-webengine-dev)
fi
# The benchmarks (-DQV_BUILD_BENCH=ON): the report one compares with headless Chromium.
if [[ "${1:-}" == "--bench" ]]; then
    packages+=(libbenchmark-dev poppler-utils chromium)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages. Run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
fi
