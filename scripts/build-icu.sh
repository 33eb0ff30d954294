#!/usr/bin/env bash
# Builds a static ICU from Debian's own ICU source, with only the data that
# UTS #46 (IDNA) needs, for one of the program's two targets:
#   linux  the native Linux build. Linking the system's ICU would tie the
#          Debian package to one release's libicuNN (libicu72 exists only in
#          Debian 12), while a static copy runs on every release.
#   mingw  64-bit Windows (mingw-w64, POSIX threads). Debian ships no ICU for
#          mingw, and Windows before 10 1903 has no icu.dll.
#
# Usage: build-icu.sh linux|mingw PREFIX
#
# PREFIX receives include/ and lib/ (libsicuuc.a, libsicudt.a); PREFIX/.complete
# marks a finished build, so a second run with the same PREFIX does nothing.
# The caller keys PREFIX by the target, the ICU version, the data list and
# this script, so a change to any of them builds anew. A failed build leaves
# its work folder for a look.
#
# Every symbol of this copy carries our own suffix (u_foo_72_sorvel, the C++
# namespace icu_72_sorvel) and is hidden. On Linux the program also loads the
# web engine, which links the system's libicuuc.so.72 with the plain _72
# names: with the same names, symbols exported from the program would be
# bound by the engine's references and the engine would run on our cut data.
set -euo pipefail

target=${1:-}
prefix=${2:-}
case "$target" in
  linux | mingw) ;;
  *)
    echo "usage: build-icu.sh linux|mingw PREFIX" >&2
    exit 2
    ;;
esac
[ -n "$prefix" ] || { echo "usage: build-icu.sh linux|mingw PREFIX" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
data_items="$here/cmake/icu-data-items.txt"
suffix=sorvel
version=72.1
jobs=${ICU_JOBS:-2}

[ -f "$prefix/.complete" ] && exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-icu.XXXXXX")
started=$(date +%s)
say() { echo "icu-$target: $* ($(($(date +%s) - started)) s)"; }
fail() { echo "icu-$target: $1 failed; see $work" >&2; tail -n 30 "$2" >&2; exit 1; }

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
[ -n "$debian_version" ] || { echo "icu-$target: Debian offers no ICU $version source" >&2; exit 1; }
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
  found=$(PATH="$PATH:/usr/sbin" command -v "$tool") || { echo "icu-$target: $tool (icu-devtools) is missing" >&2; exit 1; }
  "$found" --version 2>&1 | grep -q "$version" || [ "$(dpkg-query -W -f='${Version}' icu-devtools 2>/dev/null | cut -d- -f1)" = "$version" ] ||
    { echo "icu-$target: $found is not ICU $version" >&2; exit 1; }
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

# Only the common library (IDNA lives there) and the data are built; the
# rest of ICU would double the time for nothing the program uses. Both
# targets borrow the native side's tools, the native one too.
case "$target" in
  linux)
    target_env=(CC=gcc CXX=g++)
    # U_STATIC_IMPLEMENTATION drops ICU's explicit default visibility, so
    # that -fvisibility=hidden holds for its API as well.
    flags="-O2 -fPIC -fvisibility=hidden -fvisibility-inlines-hidden"
    target_options=(CPPFLAGS=-DU_STATIC_IMPLEMENTATION)
    ;;
  mingw)
    target_env=(CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix)
    flags="-O2"
    target_options=(--host=x86_64-w64-mingw32)
    ;;
esac
build="$work/$target"
mkdir -p "$build/lib" "$build/bin"
(cd "$build" &&
  env "${target_env[@]}" CFLAGS="$flags" CXXFLAGS="$flags -std=c++17" \
    "$source_dir/configure" "${target_options[@]}" --with-cross-build="$work/host" \
    --enable-static --disable-shared --disable-tools --with-library-suffix="$suffix" \
    --with-data-packaging=static "${common[@]}" >configure.log 2>&1) ||
  fail "$target configure" "$build/configure.log"
for part in stubdata common data; do
  make -C "$build/$part" -j"$jobs" >>"$build/make.log" 2>&1 ||
    fail "$target build of $part" "$build/make.log"
done
say "static $target build done"

mkdir -p "$prefix/include/unicode" "$prefix/lib"
rm -f "$prefix/include/unicode/"*.h "$prefix/lib/"*.a
cp "$source_dir/common/unicode/"*.h "$prefix/include/unicode/"
# configure writes the suffix's defines to uconfig.h.prepend for the users of
# this ICU; put there, every file that includes the headers gets the renamed
# symbols without a compiler flag of its own.
[ -s "$build/uconfig.h.prepend" ] || { echo "icu-$target: configure wrote no uconfig.h.prepend" >&2; exit 1; }
cat "$build/uconfig.h.prepend" "$source_dir/common/unicode/uconfig.h" >"$prefix/include/unicode/uconfig.h"
# The libraries' names carry the suffix and differ by target (libicuucsorvel.a
# here, libsicuucsorvel.a for mingw): one name each in PREFIX. The data
# library is the one that holds the UTS #46 mapping; the stub of the same
# name, with no data, may sit beside it.
pick_library() {
  local name
  for name in $(find "$build/lib" -maxdepth 1 -name "$1" | sort); do
    if [ -z "${2:-}" ] || grep -q "$2" "$name"; then
      echo "$name"
      return
    fi
  done
  echo "icu-$target: no $1${2:+ holding $2} in $build/lib" >&2
  ls -l "$build/lib" >&2
  exit 1
}
uc_library=$(pick_library "*icuuc$suffix.a")
data_library=$(pick_library "*icud*$suffix.a" uts46)
cp "$uc_library" "$prefix/lib/libsicuuc.a"
cp "$data_library" "$prefix/lib/libsicudt.a"
cp "$data_items" "$prefix/icu-data-items.txt"
echo "$debian_version" >"$prefix/.complete"
rm -rf "$work"
say "installed in $prefix"
