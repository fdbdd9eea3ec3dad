#!/usr/bin/env bash
# Builds the project and runs the client on the sample content, passing its arguments on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
if [ -x build/dev/app/client ]; then
  exec build/dev/app/client "$@"
fi
echo "run: everything is built; the client executable does not exist yet."
