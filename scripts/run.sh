#!/bin/sh
# Builds the optimised engine and starts it; arguments go to the engine.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target ostrak
exec build/ostrak "$@"
