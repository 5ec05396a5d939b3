#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQM27DT_BUILD_TESTS=OFF
cmake --build build/release -j"$(nproc)"
exec build/release/bin/qm27dt-utility "$@"
