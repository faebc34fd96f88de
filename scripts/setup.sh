#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, then configures and builds.
# Idempotent: packages already present are skipped and nothing prompts.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev libgl-dev
  libyaml-cpp-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  libqrencode-dev libspdlog-dev libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libicu-dev zlib1g-dev libcli11-dev libboost-dev
  chromium chromium-driver xvfb xauth fonts-noto-cjk fonts-noto-color-emoji zbar-tools
  dbus-daemon desktop-file-utils appstream librsvg2-bin curl
  nodejs npm
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs/npm may come from elsewhere on a developer machine; only require the commands.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi

if ((${#missing[@]})); then
  # As root apt-get runs directly; otherwise through sudo, keeping the non-interactive setting.
  SUDO=(); [[ $(id -u) -ne 0 ]] && SUDO=(sudo -E)
  export DEBIAN_FRONTEND=noninteractive
  ${SUDO[@]+"${SUDO[@]}"} apt-get update -qq
  ${SUDO[@]+"${SUDO[@]}"} apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
(cd tools/portal-sim && { [[ -d node_modules ]] && npm ls >/dev/null 2>&1 || npm ci --no-audit --no-fund --silent; })
# scripts/package.sh needs the packages and node_modules but builds a folder of its own.
[[ ${KESTRANO_SETUP_ONLY:-} == 1 ]] && exit 0
# The default preset (RelWithDebInfo, warnings as errors); BUILD_TYPE and CMAKE_ARGS adjust it.
cmake --preset default -B "$BUILD_DIR" ${BUILD_TYPE:+-DCMAKE_BUILD_TYPE="$BUILD_TYPE"} ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$(nproc)"
