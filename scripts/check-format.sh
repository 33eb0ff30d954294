#!/usr/bin/env bash
# Fails when a C++ source of ours differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.hpp' '*.h')
if [ ${#sources[@]} -eq 0 ]; then
  echo "check-format: no sources found (not a git checkout?)" >&2
  exit 1
fi
clang-format --dry-run -Werror "${sources[@]}"
echo "check-format: ${#sources[@]} files formatted as .clang-format says"
