#!/usr/bin/env bash
# Sets everything up, then builds and runs the whole test suite three times:
#   build/       the normal build, every test
#   build-asan/  address and undefined-behaviour sanitizers, every test
#   build-tsan/  thread sanitizer, the tests of the pipes, the status
#                reader, the runner and the workers
# and builds (without running anything) the library and the programs once
# more with link-time optimisation:
#   build-odr/   a type defined twice under one name, or a symbol declared
#                two ways, fails this build
# Exits non-zero when any build or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tests that exercise threads, pipes and child processes.
TSAN_TESTS=${ZK_TSAN_TESTS:-'Cmdez|Pipe|Reader|Status|Worker|Progress|Runner|Ops|BadInput|VerifiedDecrypt|Extract|GenkeyRun|Outcome|Outputs|Refusal|ModalDriver|Verdict|OutputPath|TextFlow|Fyeo|Instance|Quillon|CompanionProcess|BigInput|WithoutTheCount|DecryptOnce|OtherFileSystem'}
# Tests whose threads are the system's accessibility bus library's own
# (libdbus, not built with the thread checker): its races are not ours.
TSAN_SKIP=${ZK_TSAN_SKIP:-'AccessibilityBus'}

./scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

passed=0
failed=0
status=0

# A failing gpg removes its output file; run as root with "-o /dev/null"
# that file is the machine's null device.  Put the device back when it is
# gone, so that nothing after it breaks.
restore_dev_null() {
  [ -c /dev/null ] && return 0
  echo "test.sh: /dev/null is not the null device ($1)" >&2
  if [ "$(id -u)" -eq 0 ]; then
    rm -f /dev/null && mknod -m 666 /dev/null c 1 3
  fi
  return 1
}
restore_dev_null "before the tests" || true

start=$SECONDS
elapsed() { echo "$(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"; }

# run_suite NAME DIR [ctest arguments...]
run_suite() {
  local name=$1 dir=$2
  shift 2
  local log="$dir/ctest.log"
  echo "test.sh: running the $name suite in $dir"
  local rc=0
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j2 "$@" 2>&1 | tee "$log" ||
    rc=$?
  local summary total fails
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if [ -n "$summary" ]; then
    total=${summary##* out of }
    fails=$(echo "$summary" | sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/')
    passed=$((passed + total - fails))
    failed=$((failed + fails))
  fi
  echo "test.sh: $name suite done at $(elapsed)"
  if ! restore_dev_null "after the $name suite"; then
    rc=1
    failed=$((failed + 1))
  fi
  if [ "$rc" -ne 0 ]; then
    echo "test.sh: the $name suite failed" >&2
    status=1
    [ -n "$summary" ] || failed=$((failed + 1))
  fi
}

# The sanitizer trees are built with -O1 and line tables only: half the
# compile time of -O2 -g, and every report still names file and line.
SANITIZER_FLAGS=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

./scripts/build.sh build
run_suite normal build

# Built only, unoptimised and without debug information, so that it costs
# little; no test runs in it.
echo "test.sh: building the link-time type check in build-odr"
if ZK_BUILD_TYPE=None ./scripts/build.sh build-odr -DZK_ODR_CHECK=ON -DBUILD_TESTING=OFF -DZK_BENCH=OFF; then
  echo "test.sh: link-time type check done at $(elapsed)"
else
  echo "test.sh: the link-time type check failed" >&2
  status=1
  failed=$((failed + 1))
fi

./scripts/build.sh build-asan -DZK_SANITIZE=address,undefined -DZK_BENCH=OFF "${SANITIZER_FLAGS[@]}"
run_suite address+undefined build-asan

./scripts/build.sh build-tsan -DZK_SANITIZE=thread -DZK_BENCH=OFF "${SANITIZER_FLAGS[@]}"
run_suite thread build-tsan -R "$TSAN_TESTS" -E "$TSAN_SKIP"

echo "test.sh: finished in $(elapsed)"
echo "tests: $passed passed, $failed failed"
exit "$status"
