# Sourced by the build scripts: the compiler cache settings and the two build folders.
#   build/       the programs as they ship (RelWithDebInfo), the package and the benchmarks
#   build-asan/  every target with AddressSanitizer and UBSan, where the test command runs the tests

# One cache entry serves every checkout of the same sources; precompiled headers are cached too.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

# `cpack` installs only the packaged targets, so packaging does not build the tests first.
configure_shipping_build() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
}

# -O0: the sanitizers' instrumentation at -O1 or more doubles the compile time, and the tests
# spend their time in Qt, TLS and the network, not in the project's own code.
configure_sanitized_build() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DORVAK_SANITIZE=address,undefined
}

# What the Debian package holds.
shipping_targets=(orvak orvak-receipt orvak-demo-shop orvak_package_files)
