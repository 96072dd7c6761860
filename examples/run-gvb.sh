#!/usr/bin/env bash
# Runs a GVB restricted-CI job (default: the example job of N2 in n2_gvb/):
# woxfix makes the state file and the matrix store from the job folder's
# integral dump FCIDUMP and job file job.fix, as the suite's integral, SCF
# and GVB steps would leave them; then wox prints the GVB energy breakdown
# and computes the CI energy. The command line is *PATH*<name of the job
# folder>; the spin-permutation data is bound to unit 56, every other unit
# is on its default name in the run folder.
#   run-gvb.sh BIN_DIR RUN_DIR [JOB_DIR]
set -euo pipefail
bin=$(cd "$1" && pwd)
run=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
job=$(cd "${3:-$here/n2_gvb}" && pwd -P)
stem=$(basename "$job")
data=$(cd "$here/../data" && pwd)
if [ "$run" = "$job" ]; then
  echo "run-gvb.sh: the run folder would replace the job folder $job" >&2
  exit 2
fi
rm -rf "$run"
mkdir -p "$run"
cp "$job/FCIDUMP" "$job/job.fix" "$run/"
cd "$run"
# Bindings of the caller's environment would move files out of the folder.
for v in $(compgen -e); do
  case $v in FORT[0-9]*) unset "$v" ;; esac
done
export FORT56="$data/spinperm.dat"
set +e
"$bin/woxfix" job.fix FCIDUMP
rc=$?
if [ $rc -eq 0 ]; then
  "$bin/wox" "*PATH*$stem"
  rc=$?
  echo "wox exit code: $rc"
else
  echo "woxfix exit code: $rc"
fi
set -e
echo "output went to: $run"
echo "--- key lines of out ---"
[ -f out ] && grep -E "start of program|end of program|Total Energy of GVB|^  \.\.\. |Number of WOX|Energy of WOX Initial Guess|Converged Total WOX Energy|Not Converged|ERROR|Reason for exit" out || true
echo "--- $stem.txt ---"
[ -f "$stem.txt" ] && cat "$stem.txt" || true
exit $rc
