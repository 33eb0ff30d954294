#!/usr/bin/env bash
# Start-up benchmark: builds sorvel_desktop_fixture, the reference program and
# the screen reader (Release, in build-bench/), then launches the program and
# the reference in turns and prints the comparison table.
#
#   bash bench/startup/run.sh [--runs N] [--modes cold,warm] [--no-info-rows] [--out FILE]
#
# The table is also written to build-bench/startup-results.md unless --out
# says otherwise. Takes about ten minutes; it is not part of the tests.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build-bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVEL_WERROR=ON \
      -DSORVEL_BUILD_TESTS=OFF -DSORVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target sorvel_desktop sorvel_desktop_fixture startup_reference startup_first_pixels

exec python3 "$root/bench/startup/driver.py" \
  --program "$build/desktop/sorvel_desktop_fixture" \
  --shipped-program "$build/desktop/sorvel_desktop" \
  --reference "$build/bench/startup/startup_reference" \
  --pixels "$build/bench/startup/startup_first_pixels" \
  --out "$build/startup-results.md" "$@"
