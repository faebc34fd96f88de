#!/usr/bin/env bash
# cmake --install into a fresh prefix, moved elsewhere afterwards; the installed programs then run
# from the moved copy with the source and build trees out of reach (covered by empty folders in a
# mount namespace where the system allows one): the simulator serves its pages and the pinned
# React/MUI builds from the prefix, and only from there; kestrano-cli sim starts it; the desktop
# entries, icons and AppStream data are valid.
# usage: install_test.sh <build dir> <source dir> <version>
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts "$@" in the background; sets sim_pid and base (the address on its first output line).
start_sim() {
  "$@" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  base=
  for _ in $(seq 100); do
    base=$(head -n1 "$work/sim.out" 2>/dev/null || true)
    [[ -n $base ]] && break
    kill -0 "$sim_pid" 2>/dev/null || fail "$1 ended: $(cat "$work/sim.err")"
    sleep 0.1
  done
  [[ $base == http://127.0.0.1:* ]] || fail "$1 printed no address: '$base' $(cat "$work/sim.err")"
}

stop_sim() {
  kill "$sim_pid"
  wait "$sim_pid" || fail "the simulator did not stop cleanly on SIGTERM"
  sim_pid=
}

# The body of GET $base$1 into $work/body; prints the HTTP status.
get() {
  curl -s -o "$work/body" -w '%{http_code}' "$base$1"
}

# Runs with the trees hidden (or as they are); everything it starts comes from $prefix.
check_installed_programs() {
  local share=$prefix/share/kestrano/portal-sim
  cd "$work"
  unset KESTRANO_RESOURCE_DIR
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config

  start_sim "$prefix/bin/kestrano-sim" --port 0
  [[ $(get /web/dashboard) == 200 ]] || fail "sign-in page: HTTP $(get /web/dashboard)"
  grep -q 'type="password"' "$work/body" || fail "the sign-in page has no password field"
  local route file
  for route in vendor/react.js:node_modules/react/umd/react.production.min.js \
               vendor/material-ui.js:node_modules/@mui/material/umd/material-ui.production.min.js \
               static/dashboard.js:web/dashboard.js; do
    file=$share/${route#*:}
    [[ $(get "/${route%%:*}") == 200 ]] || fail "/${route%%:*}: HTTP $(get "/${route%%:*}")"
    cmp -s "$work/body" "$file" || fail "/${route%%:*} is not the installed $file"
  done
  [[ $(curl -s -o /dev/null -w '%{http_code}' -d username=member@example.com \
        -d password=kestrano-demo "$base/web/login") == 302 ]] ||
    fail "the installed scenario's member cannot sign in"
  stop_sim

  # Through the cli, which hands over to the kestrano-sim beside it.
  start_sim "$prefix/bin/kestrano-cli" sim --port 0
  [[ $(get /web/dashboard) == 200 ]] || fail "kestrano-cli sim: sign-in page not served"
  stop_sim

  # The prefix's copy is the only one: without it the server has nothing else to fall back on.
  rm "$share/node_modules/react/umd/react.production.min.js"
  start_sim "$prefix/bin/kestrano-sim" --port 0
  [[ $(get /vendor/react.js) == 500 ]] || fail "react.js served from outside the prefix"
  stop_sim
  mv "$share" "$work/portal-sim.away"
  if "$prefix/bin/kestrano-sim" --port 0 >/dev/null 2>"$work/sim.err"; then
    fail "kestrano-sim started without its installed pages"
  fi
  grep -q "pages are missing" "$work/sim.err" || fail "unexpected error: $(cat "$work/sim.err")"
}

if [[ ${1:-} == --hidden ]]; then
  # Inside the mount namespace: cover the trees, then check.
  work=$2 prefix=$3
  shift 3
  for tree in "$@"; do mount -t tmpfs kestrano-hidden "$tree"; done
  [[ ! -e $1/CMakeLists.txt ]] || fail "the source tree is still visible"
  sim_pid=
  trap '[[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null; true' EXIT
  check_installed_programs
  exit 0
fi

build=$(realpath "$1") source=$(realpath "$2") version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrano-install-XXXXXX")
sim_pid=
trap '[[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null; rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
for program in kestrano kestrano-cli kestrano-remote kestrano-sim; do
  [[ -x $prefix/bin/$program ]] || fail "bin/$program is not installed"
done

apps=$prefix/share/applications
desktop-file-validate "$apps/kestrano.desktop" "$apps/kestrano-practice.desktop" ||
  fail "desktop entries do not validate"
grep -qx 'Exec=kestrano' "$apps/kestrano.desktop" || fail "kestrano.desktop does not run kestrano"
grep -qx 'Exec=kestrano --demo' "$apps/kestrano-practice.desktop" ||
  fail "kestrano-practice.desktop does not run kestrano --demo"
metainfo=$prefix/share/metainfo/app.kestrano.Kestrano.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "AppStream data does not validate: $(cat "$work/appstream.log")"
grep -q "<release version=\"$version\"" "$metainfo" || fail "AppStream release is not $version"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/kestrano.svg" || fail "no scalable icon"
png=$prefix/share/icons/hicolor/256x256/apps/kestrano.png
# A PNG's width and height are the big-endian words at bytes 16 and 20.
[[ $(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n') == 0000010000000100 ]] ||
  fail "kestrano.png is not a 256x256 PNG"

hidden=("$source")
[[ $build == "$source"/* ]] || hidden+=("$build")
namespace=
for options in "--mount" "--mount --map-root-user"; do
  # shellcheck disable=SC2086
  if unshare $options true 2>/dev/null; then namespace=$options && break; fi
done
if [[ -n $namespace ]]; then
  # shellcheck disable=SC2086
  unshare $namespace bash "$0" --hidden "$work" "$prefix" "${hidden[@]}"
else
  echo "note: no mount namespace here; the trees stay visible, the checks run on the prefix alone"
  check_installed_programs
fi
echo "installed layout OK"
