#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example job in a fresh
# folder under build/example-run, as the suite's driver would.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec examples/run.sh "$top/build/bin" "$top/build/example-run"
