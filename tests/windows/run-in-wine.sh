#!/bin/sh
# CMake's cross-compiling emulator for the Windows build: runs one Windows
# program under Wine (see wine_session.py).
exec python3 "$(dirname "$0")/wine_session.py" run -- "$@"
