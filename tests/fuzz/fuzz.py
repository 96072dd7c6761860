#!/usr/bin/env python3
"""Mutation fuzzer of vyr and wox: runs mutated inputs, data files and damaged
state files through the programs the way the suite's driver does, and fails on
signals, sanitizer reports, hangs, unexplained exit codes and changed inputs.

Usage: fuzz.py --build BUILD_DIR --source SOURCE_DIR --cases N --seed S
               [--timeout T] [--keep DIR] [--jobs J] [--case I ...]

README.md next to this script describes the seeds, the mutations, the checks
and how to read a failure.
"""

import argparse
import concurrent.futures as cf
import hashlib
import multiprocessing
import os
import random
import re
import resource
import runpy
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mutate  # noqa: E402

DEFAULT_SEED = 20240601
PROGRAMS = ("bin/vyr", "bin/wox")
# The exit code of a sanitizer report in the sanitizer build (the build's
# VYR_SANITIZER_EXIT, given with --sanitizer-exit): it differs from the
# programs' own 1 and 2.
SANITIZER_EXIT = 111
SANITIZER_TEXT = (b"ERROR: AddressSanitizer", b"ERROR: LeakSanitizer", b"LeakSanitizer", b"runtime error:",
                  b"UndefinedBehaviorSanitizer", b"AddressSanitizer:DEADLYSIGNAL", b"hard rss limit")
REASON = b" Reason for exit: "
IO_ERROR = b" I/O error on unit "
FILE_LIMIT = 256 << 20  # a run that writes more is stopped by SIGXFSZ
READ_LIMIT = 8 << 20    # console and output text looked at per run

# ---------------------------------------------------------------------------
# Seeds


def load_parse_case(source):
    """parse_case of tests/jobs/run_job.py: the one reader of the case format."""
    return runpy.run_path(os.path.join(source, "tests", "jobs", "run_job.py"))["parse_case"]


class Seed:
    """One job of the case-folder format: the program, its command line, the
    files bound to units (kept apart from the job folder) and the files of
    the job folder."""

    def __init__(self, source, rel, conf):
        self.name = os.path.basename(rel.rstrip("/"))
        self.rel = rel
        self.program = conf["program"].strip()
        if "stem" in conf:
            stem = conf["stem"]
            stem += "x" * max(0, int(conf.get("pad", "0")) - len(stem))
            self.stem = stem
            self.argv = ["*PATH*" + stem.replace(" ", "*")]
        else:
            self.stem = ""
            self.argv = conf.get("args", "").split()
        self.runs = int(conf.get("runs", "1"))
        self.mkdir = list(conf["mkdir"])
        self.mkfifo = list(conf.get("mkfifo", []))
        folder = os.path.join(source, rel)
        self.files = {}  # job-folder files: relative name -> bytes
        top = os.path.join(folder, "files")
        for dirpath, _, names in os.walk(top):
            for n in sorted(names):
                p = os.path.join(dirpath, n)
                with open(p, "rb") as f:
                    self.files[os.path.relpath(p, top)] = f.read()
        for name, size in conf.get("fill", []):
            self.files[name] = b"x" * size
        # Bound files with private copies: unit -> (file name, bytes or None
        # when it does not exist). Files of the source tree and the input
        # (unit 12) get them; another "./name" binding stays a file of the
        # job folder (the program may write it, as the state file), and a
        # path that is no regular file (/dev/null) is bound as it is.
        self.bindings = {}
        self.direct = {}        # unit -> the binding's value as it is
        self.odd_units = {}  # unit -> fifo (a FIFO made in the private folder)
        for key, value in sorted(conf["env"].items(), key=lambda kv: int(kv[0][4:])):
            unit = int(key[4:])
            if value.startswith("./"):
                name = os.path.normpath(value[2:])
                if unit != 12:
                    self.direct[unit] = value
                    continue
                if name in self.mkfifo:
                    self.mkfifo.remove(name)
                    self.odd_units[unit] = "fifo"
                data = self.files.pop(name, None)
            else:
                name = value
                p = os.path.join(source, value)
                if os.path.exists(p) and not os.path.isfile(p):
                    self.direct[unit] = p
                    continue
                data = open(p, "rb").read() if os.path.isfile(p) else None
            self.bindings[unit] = (os.path.basename(name), data)


def load_seeds(source, parse_case):
    """The seeds of seeds.txt. Every job case that runs vyr or wox must be one
    of them; the fuzzer refuses to run otherwise."""
    listed = []
    with open(os.path.join(HERE, "seeds.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                listed.append(line.rstrip("/"))
    problems = []
    if len(set(listed)) != len(listed):
        problems.append("seeds.txt names a folder twice")
    cases = os.path.join(source, "tests", "jobs", "cases")
    for name in sorted(os.listdir(cases)):
        case = os.path.join(cases, name, "case")
        if not os.path.isfile(case):
            continue
        if parse_case(case)["program"].strip() in PROGRAMS:
            rel = f"tests/jobs/cases/{name}"
            if rel not in listed:
                problems.append(f"job case {rel} runs vyr or wox but is not a seed: add the line '{rel}' to "
                                "tests/fuzz/seeds.txt")
    seeds = []
    for rel in listed:
        case = os.path.join(source, rel, "case")
        if not os.path.isfile(case):
            problems.append(f"seeds.txt: {rel} holds no 'case' file")
            continue
        conf = parse_case(case)
        if conf["program"].strip() not in PROGRAMS:
            problems.append(f"seeds.txt: {rel} runs {conf['program'].strip()}, not vyr or wox")
            continue
        seeds.append(Seed(source, rel, conf))
    if problems:
        sys.exit("fuzz: " + "\n fuzz: ".join(problems))
    return seeds


class Corpus:
    """Lines and whole sections of every job case's input files: material that
    the splice mutations insert."""

    def __init__(self, source):
        self.lines, self.sections = [], []
        seen_lines, seen_secs = set(), set()
        top = os.path.join(source, "tests", "jobs", "cases")
        for name in sorted(os.listdir(top)):
            files = os.path.join(top, name, "files")
            if not os.path.isdir(files):
                continue
            for n in sorted(os.listdir(files)):
                if not n.endswith(".in"):
                    continue
                with open(os.path.join(files, n), "rb") as f:
                    ls = f.read().split(b"\n")
                for l in ls:
                    if l.strip() and len(l) <= 200 and l not in seen_lines:
                        seen_lines.add(l)
                        self.lines.append(l)
                for a, b in mutate.sections(ls):
                    block = tuple(ls[a:b + 1])
                    if block not in seen_secs:
                        seen_secs.add(block)
                        self.sections.append(list(block))


# ---------------------------------------------------------------------------
# Cases: a case is planned from (seed, case number) alone, so that one case
# reruns by its number.

class Plan:
    def __init__(self, seed):
        self.seed = seed
        self.kind = "seed"      # seed | input | state | odd
        self.notes = []         # what was changed, one line each
        self.bindings = {u: (n, d) for u, (n, d) in seed.bindings.items()}
        self.files = dict(seed.files)
        # Job-folder name or unit -> what it is instead of a regular file.
        self.odd = {n: "fifo" for n in seed.mkfifo}
        self.odd.update(seed.odd_units)
        # Folders: each a list of (program, argv) run one after another in one
        # fresh job folder holding `files`.
        self.folders = [[(seed.program, seed.argv)] * seed.runs]


def state_seeds(seeds, baselines):
    return [s for s in seeds if baselines.get(s.name)]


def plan_case(seeds, baselines, corpus, seed_value, index):
    rng = random.Random(f"{seed_value}/{index}")
    x = rng.random()
    with_state = state_seeds(seeds, baselines)
    if x < 0.40 and with_state:
        return plan_state(rng, pick_seed(rng, with_state), baselines, corpus)
    if x < 0.95:
        return plan_input(rng, pick_seed(rng, seeds), corpus)
    return plan_odd(rng, pick_seed(rng, seeds), baselines)


def pick_seed(rng, seeds):
    return seeds[rng.randrange(len(seeds))]


def plan_input(rng, seed, corpus):
    p = Plan(seed)
    p.kind = "input"
    targets = []  # (weight, ("unit", n) or ("file", name))
    for unit, (name, data) in sorted(p.bindings.items()):
        if data is None:
            continue
        w = 6 if unit == 12 else 3 if unit == 23 else 2
        targets.append((w, ("unit", unit)))
    for name in sorted(p.files):
        targets.append((1, ("file", name)))
    if not targets:
        p.kind = "seed"
        p.notes.append("no file to change: the seed as it is")
        return p
    where = mutate.weighted(rng, targets)
    if where[0] == "unit":
        name, data = p.bindings[where[1]]
        label = f"FORT{where[1]} ({name})"
    else:
        data = p.files[where[1]]
        label = f"job-folder file {where[1]}"
    if mutate.records(data) and rng.random() < 0.7:
        new, notes = mutate.mutate_records(rng, data)
    else:
        new, notes = mutate.mutate_text(rng, data, corpus)
    if where[0] == "unit":
        p.bindings[where[1]] = (name, new)
    else:
        p.files[where[1]] = new
    p.notes = [f"{label}: {n}" for n in notes]
    p.target = label
    return p


def plan_state(rng, seed, baselines, corpus):
    """The seed's state files (as its own run left them), damaged, in front of
    vyr (the restart road) and of wox, each in a fresh job folder."""
    p = Plan(seed)
    p.kind = "state"
    state = baselines[seed.name]
    for name, data in state.items():
        p.files[name] = data
    fort50, notes = mutate.mutate_records(rng, state["fort.50"])
    p.files["fort.50"] = fort50
    p.notes = [f"fort.50: {n}" for n in notes]
    if "runflags" in state and rng.random() < 0.3:
        new, notes = mutate.mutate_text(rng, state["runflags"], corpus)
        p.files["runflags"] = new
        p.notes += [f"runflags: {n}" for n in notes]
    if "fort.89" in state and rng.random() < 0.2:
        new, notes = mutate.mutate_records(rng, state["fort.89"])
        p.files["fort.89"] = new
        p.notes += [f"fort.89: {n}" for n in notes]
    p.folders = [[("bin/vyr", seed.argv)], [("bin/wox", seed.argv)]]
    p.target = "fort.50"
    return p


ODD_KINDS = ["fifo", "dir", "/dev/null", "/dev/zero", "/dev/full", "missing", "dangling"]


def plan_odd(rng, seed, baselines):
    """A bound file or a file of the job folder that is not a regular file."""
    p = Plan(seed)
    p.kind = "odd"
    kind = mutate.pick(rng, ODD_KINDS)
    units = sorted(p.bindings)
    log = (seed.stem.rstrip() + ".txt") if seed.argv and seed.argv[0].startswith("*PATH*") else ".txt"
    names = ["fort.50", "runflags", "out", log, "fort.89", "babel.com"]
    state = baselines.get(seed.name) or {}
    if units and rng.random() < 0.5:
        unit = mutate.pick(rng, units)
        if rng.random() < 0.2:
            kind = f"longpath:{mutate.pick(rng, [255, 256, 1023, 1024, 1100, 4000])}"
        p.odd[unit] = kind
        what = kind if kind.startswith("/dev/") else describe_odd(kind)
        p.notes = [f"FORT{unit} ({p.bindings[unit][0]}) bound to {what}"]
        p.target = f"FORT{unit}"
    else:
        name = mutate.pick(rng, names)
        if name != "fort.50" and state and rng.random() < 0.5:
            p.files.update(state)  # on the restart road
            p.notes.append("the seed's state files in the job folder")
        p.files.pop(name, None)
        p.odd[name] = kind
        p.notes.insert(0, f"job-folder file {name} is {describe_odd(kind)}")
        p.target = name
    return p


def describe_odd(kind):
    if kind.startswith("longpath:"):
        return f"a private copy whose path is {kind[9:]} characters long"
    return {"fifo": "a FIFO with no writer", "dir": "a directory", "missing": "a file that does not exist",
            "dangling": "a symbolic link to a missing folder"}.get(kind, f"a symbolic link to {kind}")


# ---------------------------------------------------------------------------
# Running


def limits():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def base_env():
    env = {k: v for k, v in os.environ.items() if not re.fullmatch(r"FORT\d+", k)}
    asan = ("detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=1024:"
            "hard_rss_limit_mb=1536:handle_abort=1:disable_coredump=1")
    env["ASAN_OPTIONS"] = asan + (":" + os.environ["ASAN_OPTIONS"] if os.environ.get("ASAN_OPTIONS") else "")
    ubsan = "print_stacktrace=1:halt_on_error=1"
    env["UBSAN_OPTIONS"] = ubsan + (":" + os.environ["UBSAN_OPTIONS"] if os.environ.get("UBSAN_OPTIONS") else "")
    return env


def make_odd(path, kind, case_dir):
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "dir":
        os.mkdir(path)
    elif kind == "dangling":
        os.symlink(os.path.join(case_dir, "no-such-folder", "target"), path)
    elif kind.startswith("/dev/"):
        os.symlink(kind, path)


def snapshot(folder):
    """Type and content hash of every entry of a folder."""
    out = {}
    for dirpath, dirs, names in os.walk(folder):
        for n in sorted(dirs + names):
            p = os.path.join(dirpath, n)
            st = os.lstat(p)
            rel = os.path.relpath(p, folder)
            if stat.S_ISREG(st.st_mode):
                with open(p, "rb") as f:
                    out[rel] = "file " + hashlib.sha256(f.read()).hexdigest()
            elif stat.S_ISLNK(st.st_mode):
                out[rel] = "link " + os.readlink(p)
            elif stat.S_ISFIFO(st.st_mode):
                out[rel] = "fifo"
            else:
                out[rel] = "dir" if stat.S_ISDIR(st.st_mode) else "other"
    return out


def read_capped(path, start=0):
    try:
        st = os.lstat(path)
    except OSError:
        return b""
    if not stat.S_ISREG(st.st_mode):
        return b""
    if st.st_size < start:
        start = 0  # replaced, not appended to
    with open(path, "rb") as f:
        f.seek(start)
        if st.st_size - start <= 2 * READ_LIMIT:
            return f.read()
        head = f.read(READ_LIMIT)
        f.seek(st.st_size - READ_LIMIT)
        return head + b"\n...\n" + f.read()


def size_of(path):
    try:
        st = os.lstat(path)
        return st.st_size if stat.S_ISREG(st.st_mode) else 0
    except OSError:
        return 0


def prepare_folder(plan, case_dir, k):
    """Job folder and private folder k of a case; returns both folders, the
    FORT<n> variables and a snapshot of the private folder."""
    work = os.path.join(case_dir, f"work{k}")
    priv = os.path.join(case_dir, f"private{k}")
    os.makedirs(work)
    os.makedirs(priv)
    binds = {f"FORT{u}": v for u, v in plan.seed.direct.items()}
    used = set()
    for unit, (name, data) in sorted(plan.bindings.items()):
        fname = name if name not in used else f"u{unit}-{name}"
        used.add(fname)
        path = os.path.join(priv, fname)
        kind = plan.odd.get(unit)
        if kind in ("/dev/null", "/dev/zero", "/dev/full"):
            binds[f"FORT{unit}"] = kind
            continue
        if kind and kind.startswith("longpath:") and data is not None:
            # Folders of 200-character names until the path has the length.
            want = int(kind[9:])
            d = priv
            while len(d) + 1 + len(fname) < want - 201:
                d = os.path.join(d, "d" * 200)
            d = os.path.join(d, "e" * max(1, want - len(d) - 2 - len(fname)))
            os.makedirs(d)
            path = os.path.join(d, fname)
            with open(path, "wb") as f:
                f.write(data)
            binds[f"FORT{unit}"] = path
            continue
        if kind == "missing" or (kind is None and data is None):
            binds[f"FORT{unit}"] = path
            continue
        if kind:
            make_odd(path, kind, case_dir)
        else:
            with open(path, "wb") as f:
                f.write(data)
        binds[f"FORT{unit}"] = path
    for rel, data in plan.files.items():
        path = os.path.join(work, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for d in plan.seed.mkdir:
        os.makedirs(os.path.join(work, d), exist_ok=True)
    for name, kind in plan.odd.items():
        if isinstance(name, str) and kind != "missing":
            path = os.path.join(work, name)
            if os.path.lexists(path):
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
            make_odd(path, kind, case_dir)
    return work, priv, binds, snapshot(priv)


def run_program(build, program, argv, work, env, timeout, tag):
    out_txt = os.path.join(os.path.dirname(work), f"{tag}.stdout")
    err_txt = os.path.join(os.path.dirname(work), f"{tag}.stderr")
    out_before = size_of(os.path.join(work, "out"))
    timed_out = False
    with open(out_txt, "wb") as so, open(err_txt, "wb") as se:
        p = subprocess.Popen([os.path.join(build, program)] + argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                             stdout=so, stderr=se, start_new_session=True, preexec_fn=limits)
        try:
            p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
    return {
        "rc": p.returncode, "timeout": timed_out,
        "stdout": read_capped(out_txt), "stderr": read_capped(err_txt),
        "out": read_capped(os.path.join(work, "out"), out_before),
        "out_hidden": hides_text(os.path.join(work, "out")),
    }


def hides_text(path):
    """True for a file whose content cannot be read back: a FIFO, a device,
    a symbolic link."""
    try:
        st = os.lstat(path)
    except OSError:
        return False
    return not (stat.S_ISREG(st.st_mode) or stat.S_ISDIR(st.st_mode))


FRAME = re.compile(rb"#\d+ 0x[0-9a-f]+ in (\S+).*? (/\S+?):(\d+)")


def sanitizer_finding(text):
    """The sanitizer's own line naming the finding, and a key for grouping:
    the kind of finding and the first stack frame in the project's code."""
    line = "sanitizer output"
    for pat in (rb"SUMMARY: [^\n]*", rb"[^\n]*runtime error:[^\n]*", rb"ERROR: [A-Za-z]*Sanitizer[^\n]*",
                rb"[^\n]*hard rss limit[^\n]*"):
        m = re.search(pat, text)
        if m:
            line = m.group().decode("latin-1").strip()
            break
    line = line.replace(SHARED["opts"]["source"] + os.sep, "")
    kind = re.search(r"(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer): ([\w-]+)", line)
    kind = f"{kind.group(1)}: {kind.group(2)}" if kind else line
    ub = re.search(r"(\S+:\d+):\d+: runtime error: ([^0-9'\"]*)", line)
    if ub:
        return line, f"UndefinedBehaviorSanitizer: {ub.group(2).strip()} at {ub.group(1)}"
    for m in FRAME.finditer(text):
        path = m.group(2).decode("latin-1")
        if "sanitizer" in path or "/usr/" in path or "../" in path:
            continue
        src = SHARED["opts"]["source"] + os.sep
        rel = path[len(src):] if path.startswith(src) else path
        return line, f"{kind} in {m.group(1).decode('latin-1')} ({rel}:{m.group(3).decode()})"
    return line, kind


def last_reason(r):
    """The first line after the fatal-error banner, or the console's first
    line: what an ending run said."""
    m = re.search(rb"fatal error -- debug information follows\n *\n([^\n]*)", r["out"])
    if m:
        return m.group(1).decode("latin-1").strip()[:70]
    text = (r["stdout"] or r["out"]).strip().split(b"\n")
    return text[0].decode("latin-1").strip()[:70] if r["rc"] and text else ""


def judge(r):
    """The problem of one run (None when it is acceptable) and a key naming
    its cause, for grouping."""
    rc = r["rc"]
    console = r["stdout"] + r["stderr"]
    if r["timeout"]:
        return "no end within the timeout (killed)", "timeout"
    if any(t in console for t in SANITIZER_TEXT) or rc == SANITIZER_EXIT:
        line, key = sanitizer_finding(console)
        return f"sanitizer report (exit code {rc}): {line}", key
    if rc < 0:
        try:
            name = signal.Signals(-rc).name
        except ValueError:
            name = str(-rc)
        return f"killed by signal {name}", f"signal {name}"
    if rc not in (0, 1, 2):
        return f"exit code {rc}", f"exit {rc}"
    # The file layer writes its line to the console too.
    if rc == 2 and IO_ERROR not in r["out"] and IO_ERROR not in r["stdout"]:
        return "exit code 2 without the ' I/O error on unit ' line in out or on the console", "exit 2 unexplained"
    # An output file that is not a regular file (a FIFO, /dev/null) takes
    # the fatal path's lines out of sight.
    if rc == 1 and not r["out_hidden"] and REASON not in r["out"] and REASON not in r["stdout"]:
        return "exit code 1 without a ' Reason for exit: ' line in out or on the console", "exit 1 unexplained"
    return None, None


def snapshot_diff(before, after):
    lines = []
    for k in sorted(set(before) | set(after)):
        if before.get(k) != after.get(k):
            lines.append(f"{k}: {before.get(k, 'absent').split(' ')[0]} -> {after.get(k, 'absent').split(' ')[0]}"
                         + (" (content changed)" if before.get(k, '').startswith('file') and
                            after.get(k, '').startswith('file') else ""))
    return "; ".join(lines)


# What the workers share, set before the pool starts them (fork).
SHARED = {}


def execute_seed(k):
    seed = SHARED["seeds"][k]
    return execute(f"seed-{seed.name}", Plan(seed), collect_state=True)


def execute_case(i):
    sh = SHARED
    try:
        plan = plan_case(sh["seeds"], sh["baselines"], sh["corpus"], sh["seed_value"], i)
        return execute(f"case-{i}", plan)
    except Exception:
        # A fault of the fuzzer itself: reported like a failing case.
        text = traceback.format_exc()
        return {"label": f"case-{i}", "problem": "the fuzzer failed: " + text.strip().split("\n")[-1],
                "key": "fuzz.py: " + text.strip().split("\n")[-1][:100], "seed": "?", "kind": "fuzzer", "target": None,
                "notes": [], "run": (0, 0), "program": "fuzz.py", "argv": [], "console": text.encode(), "out_tail": b""}


def execute(label, plan, collect_state=False):
    """Runs one planned case. Returns what a report needs (not the files);
    the case's folders are removed, and kept under --keep for a failure."""
    opts = SHARED["opts"]
    case_dir = tempfile.mkdtemp(prefix=f"{label}-", dir=opts["tmp"])
    env0 = base_env()
    result = {"label": label, "problem": None, "seed": plan.seed.rel, "kind": plan.kind,
              "target": getattr(plan, "target", None), "notes": plan.notes}
    try:
        for k, runs in enumerate(plan.folders):
            work, priv, binds, snap = prepare_folder(plan, case_dir, k)
            env = dict(env0, **binds)
            for n, (program, argv) in enumerate(runs):
                r = run_program(opts["build"], program, argv, work, env, opts["timeout"], f"run{k}-{n}")
                result.setdefault("exits", []).append((os.path.basename(program), r["rc"], last_reason(r)))
                problem, key = judge(r)
                if problem is None:
                    after = snapshot(priv)
                    if after != snap:
                        problem, key = ("a bound file outside the job folder changed: " +
                                        snapshot_diff(snap, after)), "bound file changed"
                if problem:
                    result.update(problem=problem, key=f"{os.path.basename(program)}: {key}", run=(k, n),
                                  program=program, argv=argv, rc=r["rc"],
                                  console=(r["stdout"] + r["stderr"])[-4000:], out_tail=r["out"][-1500:])
                    break
            if result["problem"]:
                break
            if collect_state and k == 0:
                state = {}
                for name in ("fort.50", "runflags", "fort.89"):
                    p = os.path.join(work, name)
                    if os.path.isfile(p) and not os.path.islink(p):
                        with open(p, "rb") as f:
                            state[name] = f.read()
                if "fort.50" in state and r["rc"] == 0:
                    result["state"] = state
        if result["problem"] and opts.get("keep"):
            result["kept"] = keep_case(plan, opts, label, case_dir, result)
    finally:
        shutil.rmtree(case_dir, ignore_errors=True)
    return result


# ---------------------------------------------------------------------------
# Reproducers


def keep_case(plan, opts, label, case_dir, result):
    """Writes the case's files (as they were before the run) and run.sh, which
    reruns it in a fresh folder."""
    dest = os.path.join(opts["keep"], label)
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    # Rebuild the starting folders from the plan: the run may have changed them.
    start = os.path.join(dest, "tmp")
    work, priv, binds, _ = prepare_folder(plan, start, 0)
    shutil.move(work, os.path.join(dest, "work"))
    shutil.move(priv, os.path.join(dest, "private"))
    shutil.rmtree(start)
    for f in os.listdir(case_dir):
        if f.endswith((".stdout", ".stderr")):
            shutil.copy(os.path.join(case_dir, f), os.path.join(dest, f))
    k, n = result["run"]
    program = result["program"]
    build = os.path.abspath(opts["build"])
    lines = ["#!/bin/sh",
             f"# Reruns fuzz {label}: {result['problem'][:200]}",
             "# Usage: run.sh [BUILD_DIR]; the run happens in a fresh folder that is printed.",
             "here=$(cd \"$(dirname \"$0\")\" && pwd)",
             f"build=${{1:-{shlex.quote(build)}}}",
             "run=$(mktemp -d)",
             "cp -a \"$here/work\" \"$run/work\" && cp -a \"$here/private\" \"$run/private\"",
             "cd \"$run/work\" || exit 1",
             "for v in $(env | sed -n 's/^\\(FORT[0-9]*\\)=.*/\\1/p'); do unset \"$v\"; done",
             f"export ASAN_OPTIONS={shlex.quote(base_env()['ASAN_OPTIONS'])}",
             f"export UBSAN_OPTIONS={shlex.quote(base_env()['UBSAN_OPTIONS'])}"]
    for var, path in sorted(binds.items()):
        if path.startswith(priv):
            lines.append(f"export {var}=\"$run/private{path[len(priv):]}\"")
        else:
            lines.append(f"export {var}={shlex.quote(path)}")
    for m in range(n):
        p, a = plan.folders[k][m]
        lines.append(f"\"$build/{p}\" {' '.join(shlex.quote(x) for x in a)}  # an earlier step of the job")
    lines.append(f"\"$build/{program}\" {' '.join(shlex.quote(x) for x in result['argv'])}")
    lines.append("echo \"exit code $? in $run/work\"")
    lines.append("diff -r \"$here/private\" \"$run/private\" >/dev/null 2>&1 || "
                 "echo \"bound files changed: diff -r $here/private $run/private\"")
    with open(os.path.join(dest, "run.sh"), "w") as f:
        f.write("\n".join(lines) + "\n")
    os.chmod(os.path.join(dest, "run.sh"), 0o755)
    with open(os.path.join(dest, "what.txt"), "w") as f:
        f.write(describe(result) + "\n")
    return dest


def describe(result):
    k, n = result["run"]
    where = "a fresh job folder" if n == 0 else f"the job folder of {n} earlier run(s)"
    lines = [f"{result['label']}: seed {result['seed']}, {result['kind']}" +
             (f" ({result['target']})" if result["target"] else "")]
    lines += [f"    {note}" for note in result["notes"]]
    lines.append(f"  run: {result['program']} {' '.join(shlex.quote(a) for a in result['argv'])} in {where}")
    lines.append(f"  problem: {result['problem']}")
    tail = result["console"].decode("latin-1").rstrip().split("\n")[-12:]
    if any(t.strip() for t in tail):
        lines.append("  console (last lines):")
        lines += [f"    | {t[:200]}" for t in tail]
    if result["out_tail"].strip():
        lines.append("  out, appended by this run (last lines):")
        lines += [f"    | {t[:200]}" for t in result["out_tail"].decode("latin-1").rstrip().split("\n")[-6:]]
    return "\n".join(lines)


# ---------------------------------------------------------------------------


def main():
    global SANITIZER_EXIT
    ap = argparse.ArgumentParser(description="Mutation fuzzer of vyr and wox.")
    ap.add_argument("--build", required=True, help="build directory holding bin/vyr and bin/wox")
    ap.add_argument("--source", required=True, help="source tree")
    ap.add_argument("--cases", type=int, default=200, help="number of mutated cases")
    ap.add_argument("--seed", default=str(DEFAULT_SEED), help="random seed, or 'random'")
    ap.add_argument("--timeout", type=float, default=10.0, help="seconds one program run may take")
    ap.add_argument("--keep", help="folder for the files of failing cases")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="parallel runs")
    ap.add_argument("--case", type=int, action="append", help="run only this case number (repeatable)")
    ap.add_argument("--stats", action="store_true", help="also print how the runs ended, by kind of case")
    ap.add_argument("--sanitizer-exit", type=int, default=SANITIZER_EXIT,
                    help="exit code of a sanitizer report in the build (default %(default)s)")
    a = ap.parse_args()
    SANITIZER_EXIT = a.sanitizer_exit

    source, build = os.path.abspath(a.source), os.path.abspath(a.build)
    for prog in PROGRAMS:
        if not os.access(os.path.join(build, prog), os.X_OK):
            sys.exit(f"fuzz: program not found: {os.path.join(build, prog)}")
    seed_value = random.SystemRandom().randrange(1 << 32) if a.seed == "random" else int(a.seed)
    seeds = load_seeds(source, load_parse_case(source))
    corpus = Corpus(source)
    tmp = tempfile.mkdtemp(prefix="vyr-fuzz-")
    opts = {"build": build, "source": source, "timeout": a.timeout, "tmp": tmp, "keep": os.path.abspath(a.keep) if a.keep else None}
    indices = a.case if a.case else list(range(a.cases))
    rerun = f"{sys.argv[0]} --build {a.build} --source {a.source} --seed {seed_value}"
    print(f"fuzz: seed {seed_value}, {len(indices)} cases, {len(seeds)} seeds, {a.jobs} jobs", flush=True)

    t0 = time.monotonic()
    failures = []
    stats, reasons = {}, {}
    ctx = multiprocessing.get_context("fork")
    SHARED.update(seeds=seeds, corpus=corpus, seed_value=seed_value, opts=opts)
    try:
        # Each seed as it is, once: its own run must pass, and the state files
        # it leaves are what the state cases damage.
        baselines = {}
        with cf.ProcessPoolExecutor(max_workers=max(1, a.jobs), mp_context=ctx) as pool:
            for r in pool.map(execute_seed, range(len(seeds))):
                if r["problem"]:
                    failures.append(r)
                    print(f"fuzz: {r['label']} fails: {r['key']}", flush=True)
                if r.get("state"):
                    baselines[os.path.basename(r["seed"])] = r["state"]
        SHARED["baselines"] = baselines
        with cf.ProcessPoolExecutor(max_workers=max(1, a.jobs), mp_context=ctx) as pool:
            for r in pool.map(execute_case, indices, chunksize=4):
                for prog, rc, why in r.get("exits", []):
                    stats.setdefault(r["kind"], {}).setdefault((prog, rc), 0)
                    stats[r["kind"]][(prog, rc)] += 1
                    if rc:
                        reasons[(prog, rc, why)] = reasons.get((prog, rc, why), 0) + 1
                if r["problem"]:
                    failures.append(r)
                    print(f"fuzz: {r['label']} fails: {r['key']}", flush=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    secs = time.monotonic() - t0

    if a.stats:
        for kind, counts in sorted(stats.items()):
            print(f"fuzz: {kind} runs: " + ", ".join(f"{p} exit {rc}: {c}" for (p, rc), c in sorted(counts.items())))
        for (p, rc, why), c in sorted(reasons.items(), key=lambda kv: -kv[1])[:40]:
            print(f"fuzz: {c:6d} x {p} exit {rc}: {why}")
    groups = {}
    for r in failures:
        groups.setdefault(r["key"], []).append(r)
    print(f"fuzz: {len(indices)} cases and {len(seeds)} seed runs in {secs:.1f} s: "
          f"{len(failures)} failures in {len(groups)} groups")
    for g, (key, rs) in enumerate(sorted(groups.items(), key=lambda kv: -len(kv[1])), 1):
        labels = [r["label"] for r in rs]
        print(f"\n== group {g}: {key} ({len(rs)}: {', '.join(labels[:12])}{' ...' if len(rs) > 12 else ''})")
        for r in rs[:2]:
            print(describe(r))
            if r["label"].startswith("case-"):
                print(f"  rerun: {rerun} --case {r['label'][5:]}" + (f" --keep {a.keep}" if a.keep else " --keep DIR"))
            if r.get("kept"):
                print(f"  kept: {r['kept']} (run.sh reruns it)")
    if failures:
        print(f"\nfuzz: FAILED ({len(failures)} failing cases)")
        return 1
    print("fuzz: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
