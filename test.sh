#!/usr/bin/env bash
# Sets up this machine, builds, and runs every test (unit and integration).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
./scripts/build
build=${BUILD_DIR:-$PWD/build}
ctest --test-dir "$build" --output-on-failure --timeout 600 "$@"
