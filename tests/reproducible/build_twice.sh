#!/usr/bin/env bash
# Builds the release files twice from this tree (scripts/build-release.sh)
# and fails unless both builds give the same bytes, with Debian's diffoscope
# showing every difference. The second build differs from the first in all a
# build machine can: its folders' names and depth, the clock (a year ahead,
# through libfaketime, which also shifts every file time the build reads), the
# sources' file times, the user's name and home, the folder of the user's
# cache, the host name (when a UTS namespace can be had), the time zone, the
# locale, the umask and the number of parallel jobs.
#   build_twice.sh [all|linux]   all: the Debian package and the Windows
#                                installer; linux: the package alone
# ICU and the WebView2 SDK come from the user's cache, as in any build; the
# second build reaches them through a cache folder of its own.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
part=${1:-all}
case "$part" in
  all | linux) ;;
  *)
    echo "usage: bash tests/reproducible/build_twice.sh [all|linux]" >&2
    exit 2
    ;;
esac
for tool in git faketime diffoscope; do
  command -v "$tool" >/dev/null || { echo "build_twice: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-build-twice.XXXXXX")
first="$work/first/sorvel"
second="$work/second/a-longer-folder/sorvel-desktop-sources"
mkdir -p "$(dirname "$first")" "$(dirname "$second")"

# The sources as they are in this tree, committed or not, each copy with this
# commit's history (which gives the build its time stamps).
copy_sources() {
  git clone -q "$repo" "$1"
  (cd "$repo" && git ls-files -z --deleted) | (cd "$1" && xargs -0 -r rm -f --)
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' name; do
      if [ -e "$name" ] || [ -L "$name" ]; then printf '%s\0' "$name"; fi
    done) | tar -C "$repo" --null -T - -cf - | tar -C "$1" -xf -
}
copy_sources "$first"
copy_sources "$second"
find "$second" -path "$second/.git" -prune -o -exec touch -h -d '2019-03-04 05:06:07' {} +

user_cache=${XDG_CACHE_HOME:-$HOME/.cache}/sorvel
second_home="$work/second/home"

build_first() {
  (cd "$first" && bash scripts/build-release.sh "$part" "$work/first/files")
}
build_second() {
  # What the first build made in the user's cache (ICU on a first run), seen
  # from the second one's own cache folder.
  mkdir -p "$second_home/.cache/sorvel"
  local entry
  for entry in "$user_cache"/*; do
    [ -e "$entry" ] && ln -s "$entry" "$second_home/.cache/sorvel/"
  done
  local run=(env HOME="$second_home" USER=sorvel-builder LOGNAME=sorvel-builder
    XDG_CACHE_HOME="$second_home/.cache" TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8 SORVEL_JOBS=2
    faketime -f +400d bash -c 'umask 0002 && cd "$1" && bash scripts/build-release.sh "$2" "$3"' build
    "$second" "$part" "$work/second/files")
  if unshare --uts true 2>/dev/null; then
    unshare --uts sh -c 'hostname sorvel-other-builder && exec "$@"' sh "${run[@]}"
  else
    "${run[@]}"
  fi
}

started=$SECONDS
build_failed() {
  echo "build_twice: the $1 build failed (its log and folders are kept in $work):" >&2
  tail -n 40 "$work/$1.log" >&2
  exit 1
}
build_first >"$work/first.log" 2>&1 || build_failed first
build_second >"$work/second.log" 2>&1 || build_failed second

echo "first build:"
cat "$work/first/files/SHA256SUMS"
differ=0
while read -r _ name; do
  if ! cmp -s "$work/first/files/$name" "$work/second/files/$name"; then
    differ=1
    echo "build_twice: $name differs between the two builds:" >&2
    diffoscope --text - --text-color never --max-text-report-size 60000 \
      "$work/first/files/$name" "$work/second/files/$name" >&2 || true
  fi
done <"$work/first/files/SHA256SUMS"
if ! cmp -s "$work/first/files/SHA256SUMS" "$work/second/files/SHA256SUMS"; then
  differ=1
  echo "build_twice: the two builds made different files:" >&2
  diff "$work/first/files/SHA256SUMS" "$work/second/files/SHA256SUMS" >&2 || true
fi
if [ "$differ" = 1 ]; then
  echo "build_twice: the builds are kept in $work" >&2
  exit 1
fi
# The same bytes could also come from two builds that both missed the
# commit's time: the package's files must carry it.
commit_time=$(TZ=UTC date -d "@$(git -C "$first" log -1 --format=%ct)" '+%F %T')
deb=$(find "$work/first/files" -name '*.deb')
stamps=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{print $4, $5}' | sort -u)
if [ "$stamps" != "$commit_time" ]; then
  echo "build_twice: the package's files carry $(echo "$stamps" | tr '\n' ' ')rather than the commit's time, $commit_time; the builds are kept in $work" >&2
  exit 1
fi
echo "build_twice: both builds gave the same bytes ($((SECONDS - started)) s for the two)"
rm -rf "$work"
