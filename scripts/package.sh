#!/usr/bin/env bash
# Builds the Debian package in a build folder of its own (build-package/, or $BUILD_DIR), leaving
# build/ alone: build-package/kestrano_<version>_<arch>.deb. Installs what is missing first, as
# scripts/setup.sh does. Idempotent; nothing asks a question.
set -euo pipefail
cd "$(dirname "$0")/.."

KESTRANO_SETUP_ONLY=1 ./scripts/setup.sh
# dpkg-shlibdeps (dpkg-dev) and file find the libraries the programs link for Depends.
missing=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=(); [[ $(id -u) -ne 0 ]] && SUDO=(sudo -E)
  export DEBIAN_FRONTEND=noninteractive
  ${SUDO[@]+"${SUDO[@]}"} apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build-package}
# Dates in the changelog and AppStream data from the last commit, so a rebuild gives the same files.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
# The default preset's flags (so ccache reuses build/'s objects), without tests and benchmarks;
# CPack strips the debug information from the packaged programs.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANO_WERROR=ON \
  -DKESTRANO_BUILD_TESTS=OFF -DKESTRANO_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$BUILD_DIR" -j"$(nproc)"
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/kestrano_*.deb
