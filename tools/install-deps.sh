#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Run as root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang-format ccache
  # libraries
  qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev nlohmann-json3-dev libhpdf-dev libcups2-dev
  qt6-multimedia-dev qt6-pdf-dev qt6-svg-dev libqt6svg6 qt6-httpserver-dev qt6-websockets-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # tests and demo: certificates, a CUPS scheduler with a PDF queue, PDF read-back, fonts,
  # the demo's first login
  curl openssl cups printer-driver-cups-pdf poppler-utils fonts-dejavu-core
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh must run as root (it uses apt-get)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
