#!/bin/sh
# Builds and runs every test: the formatting check, the optimised build with
# all tests, a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (tests named Slow left out there), and a build with ThreadSanitizer for the
# two-thread search tests and the command soak.
set -e
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

# Formatting: any difference from .clang-format fails.
find src tests -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run -Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DOSTRAK_SANITIZE=ON -DOSTRAK_PORTABLE=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure -E Slow

# The search threads under ThreadSanitizer. tests/tsan.supp names the tables
# shared without locks by design; helpers still waiting when a test program
# ends are no fault, so thread leaks are not reported.
cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTRAK_THREAD_SANITIZE=ON \
  -DOSTRAK_PORTABLE=ON
cmake --build build-thread -j "$jobs" --target ostrak test_search test_driver
TSAN_OPTIONS="suppressions=$(pwd)/tests/tsan.supp report_thread_leaks=0 halt_on_error=1" \
  ctest --test-dir build-thread -j "$jobs" --output-on-failure \
  -R 'ThreadsTest|ThreadsProgram|CommandSoak'
