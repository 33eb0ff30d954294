#!/usr/bin/env bash
# Builds Sorvel with its tests and runs every one of them: unit tests (also
# under AddressSanitizer and UndefinedBehaviorSanitizer), end-to-end tests in
# a real web view under a private Xvfb, packaging checks, the Windows program
# and its tests under Wine, and a short fuzzing run; first, that every source
# is formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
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
step cmake --preset windows
step cmake --build --preset windows -j "$jobs"
# One after another: they share one Wine session, where a program started
# while another one starts can wait many seconds (measured: 117-157 s for
# the whole set one by one, 241-429 s two at a time).
step ctest --preset windows

step bash scripts/fuzz-url.sh "${FUZZ_SECONDS:-60}"
