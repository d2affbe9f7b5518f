#!/usr/bin/env bash
# Sets up this machine (Debian packages), builds Tevanor 3 and runs the main job.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
./scripts/build
build=${BUILD_DIR:-$PWD/build}

echo
echo "Tevanor 3 is built. Its programs and resource folder:"
find "$build" -type f -perm -u+x -not -path '*/CMakeFiles/*' -not -path '*/tests/*' \
  | sort | sed "s|^$build/|  build/|"
echo "  resources: build/resources/ ($(ls "$build/resources" | tr '\n' ' '))"
