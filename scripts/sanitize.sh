#!/usr/bin/env bash
# Builds the whole tree with sanitizers, each kind in its own folder, and runs
# the test suite there:
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer (leaks too)
#   build-tsan/  ThreadSanitizer; reports inside Qt's own uninstrumented code
#                are suppressed by scripts/tsan.supp, which names them
#   bash scripts/sanitize.sh [asan] [tsan]     (both when none is named)
# The everyday build (build/) and its test command are not affected.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)

export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that
# happens to start 16 bytes into a page for a pre-2.25 glibc header, reads a
# wild range from before it and its leak tracer dies at exit with SIGSEGV
# (seen with Qt's glib event loop). Static TLS and stacks are still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0"

status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
  asan) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" ;;
  tsan) flags="-fsanitize=thread -fno-omit-frame-pointer" ;;
  *)
    echo "sanitize.sh: unknown kind $kind (asan or tsan)" >&2
    exit 2
    ;;
  esac
  echo "== $kind: building into build-$kind"
  cmake -S . -B "build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DTQ580_BUILD_BENCH=OFF >/dev/null
  cmake --build "build-$kind" -j "$jobs"
  echo "== $kind: running the suite"
  if ! ctest --test-dir "build-$kind" --output-on-failure -j "$jobs" --timeout 300; then
    status=1
  fi
done
exit $status
