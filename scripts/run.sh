#!/usr/bin/env bash
# Builds the project and runs the client on the sample content, passing its arguments on
# (scripts/run.sh --help lists the client's options).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
exec build/dev/app/client "$@"
