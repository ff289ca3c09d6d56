#!/bin/sh
# Configures and builds the project into build/ (Release unless BUILD_TYPE is set): the game,
# the tools and the tests. The benchmarks are tools/bench.sh's to build.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DHX_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
