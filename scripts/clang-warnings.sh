#!/usr/bin/env bash
# Fails if Clang warns anywhere in the app libraries (-Wall -Wextra, as errors),
# so that both compilers stay quiet, not only the one that builds the program.
# Clang only checks each source (-fsyntax-only), which is where all its
# warnings come from; skipping code generation, and moc's output (not ours),
# keeps the run short. Needs clang (scripts/deps.sh fuzz installs it).
# JOBS=n limits parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build/clang-warnings
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
  -DQM27DT_BUILD_TESTS=OFF -DCMAKE_AUTOMOC=OFF -DCMAKE_CXX_FLAGS=-Werror \
  "-DCMAKE_CXX_COMPILE_OBJECT=<CMAKE_CXX_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -fsyntax-only <SOURCE> && touch <OBJECT>" \
  >/dev/null
# Every app library the build defines, whatever its folder.
mapfile -t libraries < <(cmake --build "$dir" --target help | grep -oE '\bapp_[a-z_]+\b' | sort -u)
cmake --build "$dir" -j"${JOBS:-$(nproc)}" --target "${libraries[@]}"
echo "clang-warnings: ${#libraries[@]} libraries without a warning from Clang"
