#!/usr/bin/env bash
# Builds Sorvel, and nothing but Sorvel, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake --preset app >/dev/null
cmake --build --preset app --target sorvel_desktop
exec build/app/desktop/sorvel_desktop
