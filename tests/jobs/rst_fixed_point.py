#!/usr/bin/env python3
"""Fixed point of the restart input writer.

Usage: rst_fixed_point.py --build BUILD_DIR --source SOURCE_DIR CASE_DIR...

For each case folder (one with expect/restart.in), the case's program runs
in a fresh directory with the case's files and data-file bindings, but with
the expected restart.in as its input file (the file FORT12 names). The
restart.in it writes must equal its input byte for byte.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_job import parse_case  # noqa: E402


def one(build, source, case):
    conf = parse_case(os.path.join(case, "case"))
    program = os.path.join(build, conf["program"].strip())
    argv = ["*PATH*" + conf.get("stem", "rst").replace(" ", "*")]
    with open(os.path.join(case, "expect", "restart.in"), "rb") as f:
        first = f.read()
    env = {k: v for k, v in os.environ.items() if not re.fullmatch(r"FORT\d+", k)}
    for k, v in conf["env"].items():
        env[k] = v if v.startswith("./") else os.path.join(source, v)
    inp = conf["env"].get("FORT12", "./job.in")
    if not inp.startswith("./"):
        print(f"{case}: FORT12 must name a file of the job directory")
        return False
    work = tempfile.mkdtemp(prefix="rstfix-" + os.path.basename(case) + "-")
    try:
        files = os.path.join(case, "files")
        if os.path.isdir(files):
            shutil.copytree(files, work, dirs_exist_ok=True)
        with open(os.path.join(work, inp), "wb") as f:
            f.write(first)
        p = subprocess.run([program] + argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        if p.returncode != 0:
            print(f"{os.path.basename(case)}: exit code {p.returncode}")
            return False
        with open(os.path.join(work, "restart.in"), "rb") as f:
            second = f.read()
        if second != first:
            print(f"{os.path.basename(case)}: the second restart.in differs from the first")
            for a, b in zip(first.decode("latin-1").split("\n"), second.decode("latin-1").split("\n")):
                if a != b:
                    print(f"  first : {a}$\n  second: {b}$")
            return False
        return True
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("cases", nargs="+")
    a = ap.parse_args()
    ok = True
    for c in a.cases:
        ok = one(os.path.abspath(a.build), os.path.abspath(a.source), os.path.abspath(c)) and ok
    print("ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
