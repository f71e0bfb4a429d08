#!/usr/bin/env bash
# Sets up, checks the include layering, then builds and runs every test twice: a normal
# (Release) build and an ASan+UBSan build. The normal build's test programs also run once
# each as a whole, in one process, as a developer runs them by hand.
# In between, the suites also run under ThreadSanitizer, and, when clang is present, each
# fuzz target runs for a short bounded time. Ends with CTest's summary of the ASan+UBSan run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check-layering.sh
jobs=$(nproc)
fuzz_seconds=${QEL_FUZZ_SECONDS:-20}

run_suite() {  # run_suite BUILD_DIR BUILD_TYPE CMAKE_OPTIONS...
  local dir=$1 type=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

# CTest gives each test a process of its own; here each test program also runs once whole,
# all side by side, in the working directory CTest gives them (BUILD_DIR/tests; the window
# tests pick Qt's offscreen platform themselves, as under CTest), each for at most 30 min.
# Each one's output goes to BUILD_DIR/whole/<program>.log and its end is shown when it
# fails; fails when any failed.
run_whole() {  # run_whole BUILD_DIR
  local dir=$1 failed=0 names=() pids=() program name i
  mkdir -p "$dir/whole"
  for program in "$dir"/tests/test_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=${program##*/}
    (cd "$dir/tests" && exec timeout 1800 "./$name") >"$dir/whole/$name.log" 2>&1 &
    names+=("$name")
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" && continue
    tail -n 60 "$dir/whole/${names[$i]}.log"
    echo "${names[$i]} failed when run whole"
    failed=1
  done
  return "$failed"
}

run_fuzzers() {
  local dir=build-fuzz
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$dir" -j "$jobs"
  for target in "$dir"/fuzz/fuzz_*; do
    local name=${target##*/fuzz_}
    local corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzzing $name for ${fuzz_seconds}s"
    seeds=(); [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>"$dir/$name.log" \
      || { tail -n 60 "$dir/$name.log"; echo "fuzz target $name failed"; exit 1; }
  done
}

echo "== normal build =="
run_suite build Release
echo "== normal build, each test program run whole =="
run_whole build
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if command -v clang++ >/dev/null; then
  echo "== fuzz targets (clang, libFuzzer + ASan/UBSan) =="
  run_fuzzers
fi
echo "== ThreadSanitizer build =="
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build-tsan RelWithDebInfo -DQEL_TSAN=ON
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
run_suite build-asan RelWithDebInfo -DQEL_SANITIZE=ON
