#!/usr/bin/env bash
# Runs the example water job the way the suite's driver does: a fresh working
# directory, the command line *PATH*<stem>.
set -euo pipefail
bin=$1
run=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$run"
mkdir -p "$run"
cp "$here/water/water.in" "$run/"
cd "$run"
set +e
"$bin/vyr" '*PATH*water'
rc=$?
set -e
echo "vyr exit code: $rc"
echo "output went to: $run"
ls -l "$run"
echo "--- key lines of out ---"
[ -f out ] && grep -E "start of program|end of program|ERROR|Reason for exit" out || true
echo "--- water.txt ---"
[ -f water.txt ] && cat water.txt || true
exit $rc
