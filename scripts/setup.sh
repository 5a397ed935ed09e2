#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Idempotent; run as root
# (or with sudo available) on Debian 12.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config clang
    juce-modules-source
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libfluidsynth-dev  # benchmarks and the SoundFont writer test only: the baseline synthesizer
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
    libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libxtst-dev libgl1-mesa-dev
    xvfb xauth
    python3-pil fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
