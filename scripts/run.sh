#!/usr/bin/env bash
# Builds Sorvel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target sorvel_desktop
exec build/default/desktop/sorvel_desktop
