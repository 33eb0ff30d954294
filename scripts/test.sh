#!/usr/bin/env bash
# Builds Sorvel with its tests and runs every one of them: unit tests (also
# under AddressSanitizer and UndefinedBehaviorSanitizer), end-to-end tests in
# a real web view under a private Xvfb, packaging checks, the Windows program
# and its tests under Wine, and a short fuzzing run; first, that every source
# is formatted as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh

jobs=$(nproc)
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The Windows program, cross-built with its installer, and their tests under
# Wine. The first run on a machine also builds ICU for Windows (cached in
# ~/.cache/sorvel).
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

bash scripts/fuzz-url.sh "${FUZZ_SECONDS:-60}"
