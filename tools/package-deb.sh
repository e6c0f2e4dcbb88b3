#!/usr/bin/env bash
# Builds the Debian package of Orvak: build/orvak_<version>_<arch>.deb, whose path is the last
# line printed. Needs cmake, ninja, dpkg-dev (dpkg-shlibdeps) and the build dependencies
# (tools/install-deps.sh installs them).
#
# The package is built in a folder of its own (ORVAK_PACKAGE_BUILD_DIR, default build-package,
# beside build so that ccache finds the objects of the usual build), never in build itself.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$PWD"
build_dir="${ORVAK_PACKAGE_BUILD_DIR:-$source_dir/build-package}"
out_dir="$source_dir/build"

# The objects of build/ and build-package/ are the same compilations: one cache entry for both.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$source_dir")}" CCACHE_NOHASHDIR=1

# Binaries are linked with full RELRO, as Debian's own are; linker flags only, so the compiled
# objects stay the same as in build/.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" \
  -DCPACK_PACKAGE_DIRECTORY="$build_dir/cpack" >&2
# Only what the package holds (not the benchmarks).
nice cmake --build "$build_dir" --target orvak orvak-receipt orvak-demo-shop orvak_package_files >&2

# Installed files take their modes from the umask at packaging time.
rm -f "$build_dir"/cpack/*.deb
(cd "$build_dir" && umask 022 && cpack -G DEB) >&2
package="$(ls "$build_dir"/cpack/*.deb)"
mkdir -p "$out_dir"
cp "$package" "$out_dir/"
echo "$out_dir/$(basename "$package")"
