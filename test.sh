#!/usr/bin/env bash
# Builds everything and runs every test:
#   build/       gcc, Release: all targets, all tests (GUI ones on the offscreen platform, X11 ones
#                under xvfb-run)
#   build-asan/  clang, AddressSanitizer + UBSan: the non-GUI tests, and the libFuzzer targets,
#                each run briefly over its seed corpus
# Exits non-zero on any failure; the last lines are CTest's summary of the full suite.
set -uo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

./scripts/install-deps.sh || { echo "test.sh: installing the dependencies failed" >&2; exit 1; }

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/xd-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR" 2>/dev/null || true
JOBS=$(nproc)
FUZZ_SECONDS=${XD_FUZZ_SECONDS:-10}
failed=()

step() { echo; echo "=== $*"; }

step "format check"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz sandbox -name '*.cpp' -o -name '*.h')
if [ ${#sources[@]} -gt 0 ] && ! clang-format --dry-run --Werror "${sources[@]}"; then
  failed+=("clang-format")
fi

step "sanitizer build (clang, address + undefined, non-GUI, fuzzers)"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
     -DXD_GUI=OFF -DXD_SANITIZE=ON -DXD_FUZZ=ON -DXD_BENCH=OFF >/dev/null \
   && cmake --build build-asan -j "$JOBS"; then
  step "sanitizer tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j "$JOBS" --output-on-failure || failed+=("sanitizer tests")

  step "fuzzers (${FUZZ_SECONDS}s each)"
  if [ -f build-asan/fuzzers.txt ]; then
    while read -r exe corpus; do
      [ -n "$exe" ] || continue
      work=$(mktemp -d)
      [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
      echo "--- $(basename "$exe")"
      if ! "$exe" "$work" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -print_final_stats=0 \
           -artifact_prefix="$ROOT/build-asan/" >"$work.log" 2>&1; then
        tail -n 40 "$work.log"
        failed+=("fuzzer $(basename "$exe")")
      else
        grep -E '^Done' "$work.log" || true
      fi
      rm -rf "$work" "$work.log"
    done < build-asan/fuzzers.txt
  fi
else
  failed+=("sanitizer build")
fi

step "main build (gcc, Release)"
if cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j "$JOBS"; then
  step "tests"
  ctest --test-dir build -j "$JOBS" --output-on-failure || failed+=("tests")
else
  failed+=("main build")
  echo "0 passed, 1 failed"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}" >&2
  exit 1
fi
