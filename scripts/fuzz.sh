#!/usr/bin/env bash
# Builds every fuzz target with Clang, libFuzzer, ASan and UBSan, and runs
# each for the given number of seconds (default 60) on a copy of its corpus.
# A finding leaves its reproducer in build/fuzz/findings/<Name>/ and makes the
# script fail; copy the file into fuzz/corpus/<Name>/ once the fault is mended,
# so every test run replays it.
# Usage: scripts/fuzz.sh [seconds] [Name...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/deps.sh fuzz

dir=build/fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQM27DT_BUILD_TESTS=OFF -DQM27DT_FUZZ=ON
if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for f in fuzz/*.fuzz.cpp; do
    n=$(basename "$f" .fuzz.cpp)
    names+=("$n")
  done
fi
targets=()
for n in "${names[@]}"; do targets+=("fuzz_$n"); done
cmake --build "$dir" -j"${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for n in "${names[@]}"; do
  work="$dir/corpus/$n"
  findings="$dir/findings/$n"
  mkdir -p "$work" "$findings"
  cp -n fuzz/corpus/"$n"/* "$work"/ 2>/dev/null || true
  echo "== $n: $seconds s"
  if ! "$dir/bin/fuzz_$n" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$work" 2>"$dir/$n.log"; then
    failed+=("$n")
    tail -n 40 "$dir/$n.log"
  else
    grep -E '^stat::number_of_executed_units|^Done' "$dir/$n.log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (see $dir/findings/)"
  exit 1
fi
echo "No finding."
