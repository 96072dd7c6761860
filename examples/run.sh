#!/usr/bin/env bash
# Runs the example water job the way the suite's driver does: a fresh working
# directory, the input file and the data files bound to their units through
# FORT<n>, the command line *PATH*<stem>. A second run of vyr in the same
# folder would be a later step of the job: it restarts from the state file.
set -euo pipefail
bin=$1
run=$2
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/../data" && pwd)
rm -rf "$run"
mkdir -p "$run"
cp "$here/water/water.in" "$run/"
cd "$run"
# Input file on unit 12, basis-set library on unit 11, dealiasing functions,
# grids and cutoffs on units 9, 10 and 13, isotope masses on unit 23.
export FORT12=water.in
export FORT11="$data/default.basis"
export FORT9="$data/default.daf"
export FORT10="$data/default.grid"
export FORT13="$data/default.cutoff"
export FORT23="$data/default.mass"
set +e
"$bin/vyr" '*PATH*water'
rc=$?
set -e
echo "vyr exit code: $rc"
echo "output went to: $run"
ls -l "$run"
echo "--- key lines of out ---"
[ -f out ] && grep -E "start of program|end of program|Restarting|ERROR|Reason for exit" out || true
echo "--- water.txt ---"
[ -f water.txt ] && cat water.txt || true
exit $rc
