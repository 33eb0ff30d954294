#!/usr/bin/env bash
# Builds the files a release publishes from this tree, each in a fresh build
# folder, copies them into one folder and writes their SHA256SUMS beside them:
#   build-release.sh [all|linux] [FOLDER]
#     all     the Debian package and the Windows installer (the default)
#     linux   the Debian package alone
#     FOLDER  where the files go (default build/release-files)
# Two runs on the same commit give the same bytes, wherever and whenever they
# run (cmake/reproducible.cmake), so anyone can check a download against a
# build of their own. SORVEL_JOBS sets the build's parallel jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

part=${1:-all}
case "$part" in
  all | linux) ;;
  *)
    echo "usage: bash scripts/build-release.sh [all|linux] [FOLDER]" >&2
    exit 2
    ;;
esac
out=${2:-build/release-files}
# The package's archive members take their modes from the umask.
umask 022
jobs=${SORVEL_JOBS:-$(nproc)}

# A build folder kept from an earlier commit would keep that commit's time
# stamps: every release build configures anew.
rm -rf build/release build/release-windows
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.deb "$out"/*-setup.exe "$out/SHA256SUMS"

cmake --preset release
cmake --build --preset release -j "$jobs"
(cd build/release && cpack -G DEB -B "$here/build/release/package")
cp build/release/package/*.deb "$out/"

if [ "$part" = all ]; then
  cmake --preset release-windows
  cmake --build --preset release-windows -j "$jobs"
  cp build/release-windows/*-setup.exe "$out/"
fi

(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort |
  xargs -d '\n' sha256sum -- >SHA256SUMS)
cat "$out/SHA256SUMS"
