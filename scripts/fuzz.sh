#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer and UBSan) and runs each
# for SECONDS (default 60) on a working copy of its seed corpus. Prints one line per target;
# a crash's input is kept in build-fuzz/crashes/<target>/ and the script exits non-zero.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-60}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}

# clang and its libFuzzer runtime, from the Debian archive, when missing.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=(); [[ $(id -u) -ne 0 ]] && SUDO=(sudo -E)
  export DEBIAN_FRONTEND=noninteractive
  ${SUDO[@]+"${SUDO[@]}"} apt-get update -qq
  ${SUDO[@]+"${SUDO[@]}"} apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRANO_FUZZ=ON -DKESTRANO_BUILD_GUI=OFF -DKESTRANO_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined >/dev/null

# Every target is tests/<layer>/fuzz/<name>.cpp, built as <layer>_<name>.
targets=()
declare -A sources
for src in tests/*/fuzz/*.cpp; do
  layer=$(basename "$(dirname "$(dirname "$src")")")
  name=$(basename "$src" .cpp)
  targets+=("${layer}_${name}")
  sources["${layer}_${name}"]=$(dirname "$src")/corpus/$name
done
# One target at a time, so that one that does not build (e.g. a compiler too old for a layer
# it links) is reported and the others still run.
built=()
mkdir -p "$BUILD_DIR/fuzz-logs"
failed=0
for t in "${targets[@]}"; do
  if cmake --build "$BUILD_DIR" -j"$(nproc)" --target "$t" >"$BUILD_DIR/fuzz-logs/$t.build.log" 2>&1; then
    built+=("$t")
  else
    printf '%-32s NOT BUILT (see %s)\n' "$t" "$BUILD_DIR/fuzz-logs/$t.build.log"
    failed=1
  fi
done

# UBSan findings stop the run like a crash does.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

for t in "${built[@]+"${built[@]}"}"; do
  bin=$(find "$BUILD_DIR/tests" -type f -name "$t" -perm -u+x | head -n1)
  work=$BUILD_DIR/fuzz-corpus/$t
  crashes=$BUILD_DIR/crashes/$t
  rm -rf "$crashes"
  mkdir -p "$work" "$crashes"
  seeds=${sources[$t]}
  [[ -d $seeds ]] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  log=$BUILD_DIR/fuzz-logs/$t.log
  mkdir -p "$(dirname "$log")"
  rc=0
  "$bin" "$work" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$crashes/" -print_final_stats=1 >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  found=$(find "$crashes" -type f | wc -l)
  size=$(find "$work" -type f | wc -l)
  if ((rc != 0)) && ((found == 0)); then found=1; fi
  printf '%-32s executions=%-9s corpus=%-5s crashes=%s\n' "$t" "${execs:-?}" "$size" "$found"
  if ((found > 0)); then
    failed=1
    echo "  inputs in $crashes/, log in $log" >&2
  fi
done
exit "$failed"
