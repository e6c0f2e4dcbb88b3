#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need. Run as root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang-format ccache mold
  # fuzzing (tools/run-fuzz.sh): clang and its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # libraries
  qt6-base-dev qt6-base-dev-tools qcoro-qt6-dev nlohmann-json3-dev libhpdf-dev libcups2-dev
  qt6-multimedia-dev qt6-pdf-dev qt6-svg-dev libqt6svg6 qt6-httpserver-dev qt6-websockets-dev
  # owner alerts: SMTP (and the webhook POST) through libcurl
  libcurl4-openssl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite qt6-charts-dev libqt6opengl6-dev
  # tests and demo: certificates, a CUPS scheduler with a PDF queue, PDF read-back, fonts,
  # the demo's first login
  curl openssl cups printer-driver-cups-pdf poppler-utils fonts-dejavu-core
  # sanitizers and fuzzing (clang's libFuzzer runtime)
  clang libclang-rt-14-dev
  # the Debian package (tools/package-deb.sh) and its test: packaging tools and the run-time
  # packages it depends on beyond the libraries above
  dpkg-dev lintian appstream cups-client libqt6sql6-sqlite
  # a real X server without a compositor, with and without a plain window manager
  xvfb xauth openbox x11-utils xdotool
  # locale sources, from which the locale tests build a German locale of their own
  locales
  # the CSV export's test reads the file back with Python's csv module
  python3
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh must run as root (it uses apt-get)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${packages[@]}"
