#!/usr/bin/env bash
# Installs the Debian packages Zarvik needs, only those that are missing.
# As root it calls apt-get directly; otherwise through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libstb-dev
  libfann-dev
  libopencv-objdetect-dev libopencv-imgproc-dev opencv-data
  libopencv-imgcodecs-dev libgif-dev libtiff-dev libwebp-dev   # zarvik-cli import
  libopencv-contrib-dev         # the baselines Eigenfaces, Fisherfaces, LBPH (opencv2/face.hpp)
  locales
  pybind11-dev python3-dev python3-numpy python3-pytest python3-distributed python3-pandas
  python3-sklearn python3-matplotlib   # zarvik's estimators and zarvik.plot (experiment --plots)
  python3-venv python3-pip python3-setuptools python3-wheel python3-build   # the package's install test
  python3-opencv                # scripts/perturb_orl.py, scripts/check_eyes.py
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "zarvik: installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The window tests also run under a locale that writes decimal commas.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "zarvik: could not make the de_DE.UTF-8 locale (the comma-locale test then runs in C)"
fi
