#!/usr/bin/env bash
# Builds a static ICU for 64-bit Windows (mingw-w64, POSIX threads) from
# Debian's own ICU source, with only the data that UTS #46 (IDNA) needs.
# Debian ships no ICU for mingw, and Windows before 10 1903 has no icu.dll.
#
# Usage: build-icu-mingw.sh PREFIX
#
# PREFIX receives include/ and lib/; PREFIX/.complete marks a finished build,
# so a second run with the same PREFIX does nothing. The caller keys PREFIX by
# the ICU version and the data filter, so a change to either builds anew.
set -euo pipefail

prefix=$1
here=$(cd "$(dirname "$0")/.." && pwd)
filter="$here/cmake/windows/icu-data-filter.json"
version=72.1
jobs=${ICU_JOBS:-2}

[ -f "$prefix/.complete" ] && exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-icu.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
say() { echo "icu-mingw: $* ($(($(date +%s) - started)) s)"; }

# The source comes from Debian's archive through a source list and package
# lists of our own, so the machine's apt configuration stays as it is.
apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
SOURCES
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=$(id -un)" -q
)
apt-get "${apt_options[@]}" update >/dev/null
debian_version=$(apt-cache "${apt_options[@]}" showsrc icu | sed -n 's/^Version: //p' | grep "^$version-" | sort -V | tail -n1)
[ -n "$debian_version" ] || { echo "icu-mingw: Debian offers no ICU $version source" >&2; exit 1; }
(cd "$work" && apt-get "${apt_options[@]}" source "icu=$debian_version" >/dev/null)
source_dir=$(find "$work" -maxdepth 1 -type d -name "icu-$version*" | head -n1)/source
say "source of icu $debian_version unpacked"

# ICU reads the filter when it is configured; the tools that build the data
# then leave out everything the filter does not list.
export ICU_DATA_FILTER_FILE="$filter"
common=(--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex)

# A cross build runs the data tools of a native build of the same source.
mkdir -p "$work/host"
(cd "$work/host" && CFLAGS=-O1 CXXFLAGS=-O1 "$source_dir/configure" "${common[@]}" >configure.log &&
  make -j"$jobs" >make.log 2>&1) || { tail -n 40 "$work/host/"*.log >&2; exit 1; }
say "host tools built"

mkdir -p "$work/windows"
(cd "$work/windows" &&
  CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
    CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" \
    "$source_dir/configure" --host=x86_64-w64-mingw32 --with-cross-build="$work/host" \
    --prefix="$work/install" --enable-static --disable-shared --disable-tools \
    --with-data-packaging=static "${common[@]}" >configure.log &&
  make -j"$jobs" >make.log 2>&1 && make install >install.log 2>&1) ||
  { tail -n 40 "$work/windows/"*.log >&2; exit 1; }
say "static mingw-w64 build done"

mkdir -p "$prefix"
rm -rf "$prefix/include" "$prefix/lib"
cp -r "$work/install/include" "$work/install/lib" "$prefix/"
cp "$filter" "$prefix/icu-data-filter.json"
echo "$debian_version" >"$prefix/.complete"
say "installed in $prefix"
