#!/usr/bin/env bash
# Start-up benchmark: builds sorvel_desktop_fixture, its twin with the other
# choice of first document, the bare engine window and the benchmark's
# helpers (in build-bench/), then launches the programs and the bare
# window in turns, on the loopback and on a slow link
# made in user space (a proxy that adds about 300 ms of round trip: this
# kernel has no netem), and prints the comparison table and the goals.
#
#   bash bench/startup/run.sh [--runs N] [--modes cold,warm] [--links loopback,slow] [--info-rows] [--out FILE]
#
# The table is also written to build-bench/startup-results.md unless --out
# says otherwise. Takes about fifteen minutes; it is not part of the tests.
# Run as root: the footprint counts physical pages, whose numbers only root
# can read, and the benchmark runs in a network namespace of its own.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build-bench"

# Optimised as the shipped program is (RelWithDebInfo: -O2, and debug
# information that is never loaded). Warnings are the test builds' to fail on.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_WERROR=OFF \
      -DSORVEL_BUILD_TESTS=OFF -DSORVEL_BUILD_BENCH=ON >/dev/null
# The fixture program opens on the build's choice of first document; its twin
# makes the other one.
if grep -q '^SORVEL_OPEN_ON_CONNECTING_PAGE:BOOL=ON' "$build/CMakeCache.txt"; then
  first=connecting_page other=portal
else
  first=portal other=connecting_page
fi
twin="sorvel_desktop_fixture_${other%_page}_first"
cmake --build "$build" --target sorvel_desktop sorvel_desktop_fixture "$twin" startup_reference startup_first_pixels \
      startup_distinct_pages startup_print_rules

"$build/bench/startup/startup_print_rules" > "$build/startup-content-rules.json"
# A network namespace of the benchmark's own: its loopback carries only the
# benchmark's portal and slow link, whatever else runs on the machine.
exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh python3 "$root/bench/startup/driver.py" \
  --program "$build/desktop/sorvel_desktop_fixture" --first "$first" \
  --twin "$build/desktop/$twin" \
  --connecting-page "$build/desktop/sorvel_desktop_fixture_generated/connecting_page.html" \
  --shipped-program "$build/desktop/sorvel_desktop" \
  --reference "$build/bench/startup/startup_reference" \
  --pixels "$build/bench/startup/startup_first_pixels" \
  --pages "$build/bench/startup/startup_distinct_pages" \
  --rules "$build/startup-content-rules.json" \
  --out "$build/startup-results.md" "$@"
