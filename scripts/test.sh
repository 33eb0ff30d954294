#!/usr/bin/env bash
# Builds Sorvel with its tests and runs every one of them: unit tests (also
# under AddressSanitizer and UndefinedBehaviorSanitizer), end-to-end tests in
# a real web view under a private Xvfb, packaging checks, the Windows program
# and its tests under Wine, two builds of the release files that must give
# the same bytes, and a short fuzzing run; first, that every source is
# formatted as .clang-format says.
#   test.sh          all of it
#   test.sh linux    all but the Windows program and its tests, for a machine
#                    without the .NET SDK
set -euo pipefail
cd "$(dirname "$0")/.."

part="${1:-all}"
case "$part" in
  all | linux) ;;
  *)
    echo "usage: bash scripts/test.sh [linux]" >&2
    exit 2
    ;;
esac

# The Windows build restores the WebView2 SDK with the .NET SDK's dotnet,
# which Debian's archive does not have, so install-deps.sh cannot bring it.
# Said now, not after the Linux part's minutes of building and testing.
if [ "$part" = all ] && ! command -v dotnet >/dev/null 2>&1; then
  echo "test.sh: dotnet is missing: the Windows part needs the .NET SDK, which is not in Debian's archive" \
    "(https://learn.microsoft.com/dotnet/core/install/linux-debian); to run everything else: bash scripts/test.sh linux" >&2
  exit 1
fi

# Runs one step and says how long it took, so that a run's log shows where
# its time goes.
step() {
  local started=$SECONDS
  "$@"
  echo "== $* took $((SECONDS - started)) s"
}

step bash scripts/install-deps.sh
step bash scripts/check-format.sh

jobs=$(nproc)
step cmake --preset default
step cmake --build --preset default -j "$jobs"
step ctest --preset default -j "$jobs"

step cmake --preset asan
step cmake --build --preset asan -j "$jobs"
step ctest --preset asan -j "$jobs"

# The Windows program, cross-built with its installer, and their tests under
# Wine. The first run on a machine also builds ICU for Windows (cached in
# ~/.cache/sorvel).
if [ "$part" = all ]; then
  step cmake --preset windows
  step cmake --build --preset windows -j "$jobs"
  # One after another: they share one Wine session, where a program started
  # while another one starts can wait many seconds (measured: 117-157 s for
  # the whole set one by one, 241-429 s two at a time).
  step ctest --preset windows
fi

# The release files built twice, in other folders, at another time, by
# another user: both builds must give the same bytes (about a minute).
step bash tests/reproducible/build_twice.sh "$part"

step bash scripts/fuzz-url.sh "${FUZZ_SECONDS:-60}"
