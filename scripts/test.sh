#!/usr/bin/env bash
# Installs what is missing, fails on any source the formatter would change or
# any library that links other than what its sources include, then builds with
# the tests and runs every test headless, through the CMake presets (debug;
# --sanitize: asan, with AddressSanitizer and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

preset=debug
if [ "${1:-}" = "--sanitize" ]; then
  preset=asan
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

# Only what is under version control: build trees and scratch files are not ours to judge.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror
else
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -r clang-format --dry-run --Werror
fi

jobs=$(nproc)
cmake --preset "$preset"
scripts/check-links.py "build/$preset"
cmake --build --preset "$preset" -j"$jobs"
# One test per core: the tests mostly wait on servers and pseudo-terminals, but
# the firmware loads keep the line's timing, which a crowded machine stretches.
ctest --preset "$preset" -j"$jobs"
