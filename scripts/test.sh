#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (unit, integration with
# headless Chromium, GUI offscreen). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}

# Tests never need a display or a terminal; keep Qt quiet about its runtime folder.
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
# Portal tests run the portal's fixed waits at a fiftieth of their real length.
export KESTRANO_PACE_SCALE=${KESTRANO_PACE_SCALE:-0.02}

# A temporary folder of the run's own, so that anything a browser session leaves behind shows.
# Short: Chrome's socket path under it must stay within the Unix limit.
export TMPDIR=$(mktemp -d /tmp/kt-XXXXXX)

status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "$@" || status=$?

leftovers=$(find "$TMPDIR" -maxdepth 1 \( -name '*org.chromium.*' -o -name 'kb-*' \
  -o -name 'ksim-browser-*' \) -print)
if [[ -n $leftovers ]]; then
  echo "Browser temporary folders left behind by the tests:" >&2
  echo "$leftovers" >&2
  status=1
fi
rm -rf "$TMPDIR"
exit "$status"
