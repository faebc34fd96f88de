#!/usr/bin/env bash
# Installs what is missing, builds, and launches the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
if [[ -x "$BUILD_DIR/src/app/kestrano" ]]; then
  exec "$BUILD_DIR/src/app/kestrano" "$@"
fi
# The desktop program is not built yet: show the headless tools instead.
exec "$BUILD_DIR/src/cli/kestrano-cli" --help
