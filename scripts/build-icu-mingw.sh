#!/usr/bin/env bash
# Builds a static ICU for 64-bit Windows (mingw-w64, POSIX threads) from
# Debian's own ICU source, with only the data that UTS #46 (IDNA) needs.
# Debian ships no ICU for mingw, and Windows before 10 1903 has no icu.dll.
#
# Usage: build-icu-mingw.sh PREFIX
#
# PREFIX receives include/ and lib/; PREFIX/.complete marks a finished build,
# so a second run with the same PREFIX does nothing. The caller keys PREFIX by
# the ICU version, the data list and this script, so a change to any of them
# builds anew. A failed build leaves its work folder for a look.
set -euo pipefail

prefix=$1
here=$(cd "$(dirname "$0")/.." && pwd)
data_items="$here/cmake/windows/icu-data-items.txt"
version=72.1
jobs=${ICU_JOBS:-2}

[ -f "$prefix/.complete" ] && exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-icu.XXXXXX")
started=$(date +%s)
say() { echo "icu-mingw: $* ($(($(date +%s) - started)) s)"; }
fail() { echo "icu-mingw: $1 failed; see $work" >&2; tail -n 30 "$2" >&2; exit 1; }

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

common=(--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex)

# A cross build runs the data tools of a native build of the same version.
# Only two are needed here, icupkg and pkgdata, and Debian's icu-devtools
# carries them for this very version, so the native side is only configured
# (for the settings the cross build reads) and borrows those two tools.
mkdir -p "$work/host/bin" "$work/host/lib"
(cd "$work/host" && "$source_dir/configure" "${common[@]}" >configure.log 2>&1 &&
  make config/icucross.mk config/icucross.inc >>configure.log 2>&1) ||
  fail "native configure" "$work/host/configure.log"
for tool in icupkg pkgdata; do
  found=$(PATH="$PATH:/usr/sbin" command -v "$tool") || { echo "icu-mingw: $tool (icu-devtools) is missing" >&2; exit 1; }
  "$found" --version 2>&1 | grep -q "$version" || [ "$(dpkg-query -W -f='${Version}' icu-devtools 2>/dev/null | cut -d- -f1)" = "$version" ] ||
    { echo "icu-mingw: $found is not ICU $version" >&2; exit 1; }
  ln -s "$found" "$work/host/bin/$tool"
done
say "native side configured"

# The source ships ICU's data prebuilt as one package. Only the items listed
# go into the package that is linked into the program: the rest (locales,
# collation, converters) would add about 30 MB that IDNA never reads.
data_in="$source_dir/data/in"
run_tool() { "$work/host/bin/$1" "${@:2}"; }
run_tool icupkg -tl new "$work/icudt72l.dat" -s "$data_in" -a "$data_items" >"$work/icupkg.log" 2>&1 ||
  fail "icupkg" "$work/icupkg.log"
mv "$work/icudt72l.dat" "$data_in/icudt72l.dat"
run_tool icupkg -l "$data_in/icudt72l.dat" >"$work/data-items.log"
say "data trimmed to: $(grep -v '^$' "$work/data-items.log" | tr '\n' ' ')"

# Only the common library (IDNA lives there) and the data are built for
# Windows; the rest of ICU would double the time for nothing the program uses.
mkdir -p "$work/windows/lib" "$work/windows/bin"
(cd "$work/windows" &&
  CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
    CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" \
    "$source_dir/configure" --host=x86_64-w64-mingw32 --with-cross-build="$work/host" \
    --enable-static --disable-shared --disable-tools \
    --with-data-packaging=static "${common[@]}" >configure.log 2>&1) ||
  fail "cross configure" "$work/windows/configure.log"
for part in stubdata common data; do
  make -C "$work/windows/$part" -j"$jobs" >>"$work/windows/make.log" 2>&1 ||
    fail "cross build of $part" "$work/windows/make.log"
done
say "static mingw-w64 build done"

mkdir -p "$prefix/include/unicode" "$prefix/lib"
rm -f "$prefix/include/unicode/"*.h "$prefix/lib/"*.a
cp "$source_dir/common/unicode/"*.h "$prefix/include/unicode/"
cp "$work/windows/lib/libsicuuc.a" "$prefix/lib/libsicuuc.a"
# ICU names its static data library without the usual "lib" for mingw.
cp "$work/windows/lib/sicudt.a" "$prefix/lib/libsicudt.a"
cp "$data_items" "$prefix/icu-data-items.txt"
echo "$debian_version" >"$prefix/.complete"
rm -rf "$work"
say "installed in $prefix"
