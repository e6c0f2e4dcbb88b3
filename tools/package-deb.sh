#!/usr/bin/env bash
# Builds the Debian package of Orvak: build/orvak_<version>_<arch>.deb, whose path is the last
# line printed. Needs cmake, ninja, dpkg-dev (dpkg-shlibdeps) and the build dependencies
# (tools/install-deps.sh installs them).
#
# The package is made from the shipping build (ORVAK_PACKAGE_BUILD_DIR, default build): only the
# packaged programs are built there, or found already built.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
source tools/build-env.sh
build_dir="${ORVAK_PACKAGE_BUILD_DIR:-$source_dir/build}"
out_dir="$source_dir/build"

configure_shipping_build "$build_dir" >&2
nice cmake --build "$build_dir" --target "${shipping_targets[@]}" >&2

# Installed files take their modes from the umask at packaging time.
rm -rf "$build_dir/cpack"
(cd "$build_dir" && umask 022 && cpack -G DEB -B "$build_dir/cpack") >&2
package="$(ls "$build_dir"/cpack/*.deb)"
mkdir -p "$out_dir"
cp "$package" "$out_dir/"
echo "$out_dir/$(basename "$package")"
