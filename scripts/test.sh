#!/bin/sh
# Builds and runs every test: first the optimised build, then a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (tests named Slow left out there).
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DOSTRAK_SANITIZE=ON -DOSTRAK_PORTABLE=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure -E Slow
