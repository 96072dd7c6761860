#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example jobs in fresh
# folders under build/, as the suite's driver would: the water job through
# vyr (build/example-run), then the GVB restricted CI of N2 through woxfix
# and wox (build/example-gvb). The exit code is vyr's when it is not 0, else
# that of the GVB job.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
set +e
examples/run.sh "$top/build/bin" "$top/build/example-run"
rc=$?
echo
examples/run-gvb.sh "$top/build/bin" "$top/build/example-gvb"
rc_gvb=$?
set -e
if [ $rc -ne 0 ]; then exit $rc; fi
exit $rc_gvb
