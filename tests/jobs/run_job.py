#!/usr/bin/env python3
"""Runs one end-to-end job the way the suite's driver does and checks it.

Usage: run_job.py --build BUILD_DIR --source SOURCE_DIR CASE_DIR

The case folder format is described in README.md next to this script.
Exit status 0 when every check passes, 1 otherwise (with a diff).
"""

import argparse
import difflib
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

# Lines whose numbers are times: the numbers are replaced by a mask on both
# sides before comparing, everything else is compared byte for byte.
TIME_MARKERS = (" Wall Time: ", " CPU Time:  ", " Clock Time: ", " Total cpu seconds", " cpu seconds")
CLOCK = re.compile(r"\d+:\d\d:\d\d")
SECONDS = re.compile(r"(user:|user\+sys:) *[-0-9.*]+")


def mask_line(line):
    if not any(m in line for m in TIME_MARKERS):
        return line
    line = CLOCK.sub("###:##:##", line)
    return SECONDS.sub(r"\1###", line)


def mask(data):
    text = data.decode("latin-1")
    return "\n".join(mask_line(l) for l in text.split("\n"))


def parse_case(path):
    """The `case` file: `key = value` lines; '#' starts a comment line."""
    conf = {"env": {}, "mkdir": [], "absent": [], "mkfifo": [], "fill": [], "before": []}
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if "=" not in line:
                sys.exit(f"{path}:{n}: expected 'key = value': {line!r}")
            key, value = line.split("=", 1)
            key = key.strip()
            # Only the one blank after '=' is syntax: a stem may end in blanks.
            value = value[1:] if value.startswith(" ") else value
            if re.fullmatch(r"FORT\d+", key):
                conf["env"][key] = value.strip()
            elif key in ("mkdir", "absent", "mkfifo"):
                conf[key] += value.split()
            elif key == "before":
                # A command run in the job directory before the first run of
                # the program (several lines: in their order).
                if not value.split():
                    sys.exit(f"{path}:{n}: 'before' needs a command")
                conf["before"].append(value.split())
            elif key == "fill":
                name, size = value.split()
                conf["fill"].append((name, int(size)))
            elif key in ("program", "stem", "args", "exit", "runs", "pad", "fsize", "timeout"):
                conf[key] = value
            else:
                sys.exit(f"{path}:{n}: unknown key {key!r}")
    if "program" not in conf:
        sys.exit(f"{path}: no 'program'")
    if "stem" in conf and "args" in conf:
        sys.exit(f"{path}: 'stem' and 'args' exclude each other")
    return conf


def per_run(conf, key, runs, default):
    """A value for each run: one value for all, or one per run ('-': none)."""
    values = conf.get(key, default).split()
    if len(values) == 1:
        values *= runs
    if len(values) != runs:
        sys.exit(f"'{key}' needs one value or one per run ({runs})")
    return [None if v == "-" else int(v) for v in values]


def limited(fsize):
    """The preexec function of a run under a file-size limit (bytes)."""
    if fsize is None:
        return None
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))


def show_diff(name, expected, actual):
    exp = [l + "$" for l in expected.split("\n")]
    act = [l + "$" for l in actual.split("\n")]
    print(f"--- mismatch in {name} (each line ends at '$'; time numbers masked)")
    for l in difflib.unified_diff(exp, act, f"expected/{name}", f"actual/{name}", lineterm="", n=3):
        print(l)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("case")
    a = ap.parse_args()
    case = os.path.abspath(a.case)
    conf = parse_case(os.path.join(case, "case"))

    program = os.path.join(os.path.abspath(a.build), conf["program"].strip())
    if not os.access(program, os.X_OK):
        print(f"program not found: {program}")
        return 1
    if "stem" in conf:
        stem = conf["stem"]
        # pad = N: the stem is filled with 'x' to N characters (long stems).
        stem += "x" * max(0, int(conf.get("pad", "0")) - len(stem))
        argv = ["*PATH*" + stem.replace(" ", "*")]
    else:
        argv = conf.get("args", "").split()
    runs = int(conf.get("runs", "1"))
    want_exit = per_run(conf, "exit", runs, "0")
    fsize = per_run(conf, "fsize", runs, "-")
    timeout = int(conf.get("timeout", "600"))

    env = {k: v for k, v in os.environ.items() if not re.fullmatch(r"FORT\d+", k)}
    for k, v in conf["env"].items():
        # "./name" stays relative to the job directory; anything else names a
        # file of the source tree.
        env[k] = v if v.startswith("./") else os.path.join(os.path.abspath(a.source), v)

    # VYR_REGEN_JOBS=1 rewrites the expected files (expect/ and stdout) that
    # differ from this run; review the diff before committing them.
    regen = os.environ.get("VYR_REGEN_JOBS") == "1"
    work = tempfile.mkdtemp(prefix="job-" + os.path.basename(case) + "-")
    ok = True
    try:
        files = os.path.join(case, "files")
        if os.path.isdir(files):
            shutil.copytree(files, work, dirs_exist_ok=True)
        for d in conf["mkdir"]:
            os.makedirs(os.path.join(work, d), exist_ok=True)
        for name in conf["mkfifo"]:
            os.mkfifo(os.path.join(work, name))
        for name, size in conf["fill"]:
            with open(os.path.join(work, name), "wb") as f:
                f.write(b"x" * size)

        # Steps that make the job's files (e.g. a state file and matrix store
        # from an integral dump): each must succeed; their console output is
        # not part of `stdout`.
        for cmd in conf["before"]:
            tool = os.path.join(os.path.abspath(a.build), cmd[0])
            if not os.access(tool, os.X_OK):
                print(f"before: program not found: {tool}")
                ok = False
                break
            try:
                p = subprocess.run([tool] + cmd[1:], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
            except subprocess.TimeoutExpired:
                print(f"before: {' '.join(cmd)}: still running after {timeout} seconds")
                ok = False
                break
            if p.returncode != 0:
                print(f"before: {' '.join(cmd)}: exit code {p.returncode}, expected 0")
                sys.stdout.write(p.stdout.decode("latin-1"))
                ok = False
                break

        stdout = b""
        for r in range(runs if ok else 0):
            try:
                p = subprocess.run([program] + argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                                   preexec_fn=limited(fsize[r]))
            except subprocess.TimeoutExpired:
                print(f"run {r + 1}: still running after {timeout} seconds")
                ok = False
                break
            stdout += p.stdout
            if p.stderr:
                sys.stdout.write(f"run {r + 1} stderr:\n{p.stderr.decode('latin-1')}")
            if p.returncode != want_exit[r]:
                print(f"run {r + 1}: exit code {p.returncode}, expected {want_exit[r]}")
                ok = False

        # Expected console output of all runs together.
        if os.path.isfile(os.path.join(case, "stdout")):
            with open(os.path.join(case, "stdout"), "rb") as f:
                exp = mask(f.read())
            act = mask(stdout)
            if exp != act:
                show_diff("stdout", exp, act)
                ok = False
                if regen:
                    with open(os.path.join(case, "stdout"), "wb") as f:
                        f.write(stdout)

        # expect/: whole files; expect-head/: the file begins with this.
        for kind in ("expect", "expect-head"):
            top = os.path.join(case, kind)
            if not os.path.isdir(top):
                continue
            for dirpath, _, names in os.walk(top):
                for name in sorted(names):
                    rel = os.path.relpath(os.path.join(dirpath, name), top)
                    got = os.path.join(work, rel)
                    if not os.path.isfile(got):
                        print(f"missing file: {rel!r}")
                        ok = False
                        continue
                    with open(os.path.join(dirpath, name), "rb") as f:
                        exp = mask(f.read())
                    with open(got, "rb") as f:
                        act = mask(f.read())
                    if kind == "expect-head":
                        act = act[: len(exp)]
                    if exp != act:
                        show_diff(rel, exp, act)
                        ok = False
                        if regen and kind == "expect":
                            shutil.copyfile(got, os.path.join(dirpath, name))
        for rel in conf["absent"]:
            if os.path.lexists(os.path.join(work, rel)):
                print(f"file should not exist: {rel!r}")
                ok = False
    finally:
        if ok or not os.environ.get("VYR_KEEP_JOBS"):
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"job directory kept: {work}")
    print("ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
