#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build and
# the sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYR_SANITIZE=ON -DVYR_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

status=0
echo "== sanitizer build tests =="
ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
echo "== tests =="
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
exit $status
