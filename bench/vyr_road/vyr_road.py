#!/usr/bin/python3
"""The whole road of vyr on large molecules, timed, beside the psi4 peer.

For each job (made here, in a scratch folder): vyr run fresh in a new folder
with the input file and the data-file bindings (units 11, 9, 10, 13, 23 and
15 from data/, unit 12 the input file, command line `*PATH*<stem>`), then
the restart road (a second run in the same folder), --runs times; the wall
time of each run is taken around the process. One more road with `ip6=3`
in &gen gives the CPU phases that vyr writes into `out`. The peer, psi4,
builds the same molecule, finds its point group and builds the same basis
set, in one process after the import (psi4_peer.py beside this file).

Printed: the table of medians and ratios to the peer, the log-log slopes
of the alkane series C22H46, C44H90, C66H134 (6-31G** and cc-pVDZ) against
atoms and against atoms x functions, and the targets (PASS/MISS).

    bench/vyr_road/vyr_road.py [--bin VYR] [--runs N] [--jobs a,b] [--quick]
                               [--keep] [--no-peer] [--psi4-path DIR]
                               [--strict]

Exit code 1 when a vyr run fails (its `out` tail is printed) or the peer's
number of basis functions differs from vyr's; with --strict also on a MISS.
"""
import argparse
import dataclasses
import datetime
import glob
import itertools
import json
import math
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
PEER_SCRIPT = os.path.join(HERE, "psi4_peer.py")
PEER_PYTHON = "/usr/bin/python3"
PSI4_GLOBS = (
    "/usr/lib/*-linux-gnu/psi4/__init__.py",
    "/usr/lib/*-linux-gnu/python3*/dist-packages/psi4/__init__.py",
    "/usr/lib/python3/dist-packages/psi4/__init__.py",
)

# Data files bound for every run: unit variable -> file of data/.
DATA_UNITS = {
    "FORT11": "default.basis",
    "FORT9": "default.daf",
    "FORT10": "default.grid",
    "FORT13": "default.cutoff",
    "FORT23": "default.mass",
    "FORT15": "default.lewis",
}

# Layout of the phase lines of `out` (TIME3 and TTIME of main/runtime/io.cpp):
# (1x,' cpu seconds-',2x,a10,2x,'user:',f10.3,3x,'user+sys:',f10.3)
# (1x,' cpu seconds total thru',1x,a10,2x,'user:',f10.3,3x,'user+sys:',f10.3)
PHASE_LINE = re.compile(r"^  cpu seconds-  (.{10})  user:(.{10})   user\+sys:(.{10})$")
TOTAL_LINE = re.compile(r"^  cpu seconds total thru (.{10})  user:(.{10})   user\+sys:(.{10})$")
RUN_START = "  start of program vyr"
NBF_LINE = re.compile(r"^  number of basis functions\.+\s+(\d+)\s*$")
# The phase that spans the whole run; shown as the run's CPU time instead.
WHOLE_RUN_PHASE = "preprocess"
PHASES_SHOWN = 3

DEFAULT_RUNS = 7
QUICK_RUNS = 3
TARGET_JOB = "c66h134"
FRESH_TARGET = 1 / 10  # fresh road / peer
RESTART_TARGET = 1 / 20  # restart road / peer
SLOPE_TARGET = 2.2  # "about 2": 2 with room for timing noise
SERIES = (("6-31G**", ("c22h46", "c44h90", "c66h134")),
          ("cc-pVDZ", ("c22h46-cc", "c44h90-cc", "c66h134-cc")))


@dataclasses.dataclass(frozen=True)
class Job:
    """One input file: its &gen lines, its &zmat lines, and the peer's view."""
    name: str
    label: str  # the input's "JOB:" name
    title: str
    gen: tuple  # lines of &gen, "basis=..." first
    zmat: tuple  # lines of &zmat
    atoms: tuple  # "Symbol x y z" in angstrom, for the peer
    peer_basis: object  # psi4 basis name, or {"*": name, symbol: name}
    series_only: bool = False  # only for the scaling series
    note: str = ""  # printed under the table


def input_text(job, extra=()):
    """The input file of a job; `extra` lines are added at the end of &gen."""
    lines = ["JOB: " + job.label, "&gen", *job.gen, *extra, "&", "&zmat",
             *job.zmat, "&"]
    return "\n".join(lines) + "\n"


def cartesian_job(name, label, title, gen, atoms, peer_basis, series_only=False, note=""):
    """A job whose &zmat lists Cartesian centres C1, H2, ... (angstrom)."""
    zmat = tuple("%s%d %.6f %.6f %.6f" % (s, n, x, y, z)
                 for n, (s, x, y, z) in enumerate(atoms, 1))
    peer = tuple("%s %.6f %.6f %.6f" % a for a in atoms)
    return Job(name, label, title, tuple(gen), zmat, peer, peer_basis, series_only, note)


def alkane_atoms(k):
    """C(k)H(2k+2): planar zig-zag carbons (C-C 1.54), tetrahedral hydrogens (C-H 1.09)."""
    cc, ch = 1.54, 1.09
    half = 0.5 * math.acos(-1 / 3)
    dx, dy = cc * math.sin(half), cc * math.cos(half)

    def cy(i):
        return 0.0 if i % 2 == 0 else dy

    atoms = [("C", i * dx, cy(i), 0.0) for i in range(k)]
    hy, hz = ch * math.cos(half), ch * math.sin(half)
    for i in range(k):
        s = -1 if i % 2 == 0 else 1
        atoms.append(("H", i * dx, cy(i) + s * hy, hz))
        atoms.append(("H", i * dx, cy(i) + s * hy, -hz))
    atoms.append(("H", -dx * ch / cc, cy(1) * ch / cc, 0.0))
    e = k - 1
    atoms.append(("H", e * dx + dx * ch / cc, cy(e) + (cy(e) - cy(e - 1)) * ch / cc, 0.0))
    return atoms


def c60_atoms():
    """Buckminsterfullerene (Ih): the even permutations of the golden-ratio vertices, scaled."""
    p = (1 + 5 ** 0.5) / 2
    base = [(0, 1, 3 * p), (1, 2 + p, 2 * p), (p, 2, 2 * p + 1)]
    pts = set()
    for b in base:
        for signs in itertools.product([1, -1], repeat=3):
            v = tuple(x * y for x, y in zip(b, signs))
            for r in range(3):
                pts.add(tuple(round(v[(i + r) % 3] * 0.71, 6) + 0.0 for i in range(3)))
    assert len(pts) == 60
    return [("C", *q) for q in sorted(pts)]


def moc_atoms():
    """A 5x5x8 block of rock-salt MoC (a = 4.27 angstrom): 100 Mo, 100 C."""
    a = 4.27 / 2
    atoms = []
    for i, j, k in itertools.product(range(5), range(5), range(8)):
        element = "Mo" if (i + j + k) % 2 == 0 else "C"
        atoms.append((element, (i - 2) * a, (j - 2) * a, (k - 3.5) * a))
    return atoms


def water_job():
    """examples/water/water.in: a Z-matrix; the peer gets the same geometry in Cartesians."""
    r, angle = 0.96, 104.5
    theta = math.radians(angle)
    zmat = ("O1", "H2 O1 %g" % r, "H3 O1 %g H2 %g" % (r, angle))
    atoms = (("O", 0.0, 0.0, 0.0), ("H", 0.0, 0.0, r),
             ("H", r * math.sin(theta), 0.0, r * math.cos(theta)))
    peer = tuple("%s %.6f %.6f %.6f" % a for a in atoms)
    return Job("water", "water", "water, 6-31G** (examples/water)", ("basis=6-31g**",), zmat, peer,
               "6-31G**")


def all_jobs():
    """Every job, in the order of the table."""
    b631, bcc = ("basis=6-31g**",), ("basis=cc-pvdz",)
    return [
        water_job(),
        cartesian_job("c60", "c60", "C60 (Ih), 6-31G**", b631, c60_atoms(), "6-31G**"),
        cartesian_job("c66h134", "alk", "C66H134 (200 atoms), 6-31G**", b631, alkane_atoms(66),
                      "6-31G**"),
        cartesian_job("c66h134-opt", "alk", "C66H134, 6-31G**, igeopt=1 (redundant internals)",
                      b631 + ("igeopt=1",), alkane_atoms(66), "6-31G**"),
        cartesian_job("c24h50-gvb", "alk", "C24H50, 6-31G**, GVB pairs from the Lewis structure",
                      b631 + ("igvball=1", "lewstr=1"), alkane_atoms(24), "6-31G**",
                      note="the longest alkane whose pairs fit: 2 shells a pair, at most 150"
                           " shells;\nC66H134's 199 pairs end the restart road (Nshl > Mxham)"),
        cartesian_job("mo100c100", "moc", "Mo100C100 rock-salt block, LACVP**, mxstrip=300",
                      ("basis=lacvp**", "mxstrip=300"), moc_atoms(),
                      {"*": "6-31G**", "Mo": "LANL2DZ"},
                      note="the largest 200-atom basis under the limits: 1000 occupied orbitals"
                           "\n(this job has exactly 1000), 20 strips of mxstrip columns, 5000"
                           " functions"),
        series_job("c22h46", 22, b631, "6-31G**"),
        series_job("c44h90", 44, b631, "6-31G**"),
        series_job("c22h46-cc", 22, bcc, "cc-pVDZ"),
        series_job("c44h90-cc", 44, bcc, "cc-pVDZ"),
        series_job("c66h134-cc", 66, bcc, "cc-pVDZ"),
    ]


def series_job(name, k, gen, basis):
    """An alkane used by the scaling series only."""
    title = "C%dH%d, %s" % (k, 2 * k + 2, basis)
    return cartesian_job(name, "alk", title, gen, alkane_atoms(k), basis, series_only=True)


class RunFailed(Exception):
    """A vyr run that exited non-zero; the message holds its out tail."""


def vyr_env(data_dir, input_name):
    """The environment of a run: the data files and the input file bound to their units."""
    env = dict(os.environ, FORT12=input_name)
    for unit, name in DATA_UNITS.items():
        env[unit] = os.path.join(data_dir, name)
    return env


def new_folder(folder, job, text):
    """A fresh job folder holding only the input file."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with open(os.path.join(folder, job.name + ".in"), "w") as f:
        f.write(text)


def tail(path, n=30):
    """The last n lines of a file, or a note that it is missing."""
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-n:])
    except OSError:
        return "(no %s)\n" % path


def run_vyr(vyr, folder, job, env, road):
    """One run; its wall time in seconds. RunFailed if it exits non-zero."""
    start = time.perf_counter()
    proc = subprocess.run([vyr, "*PATH*" + job.name], cwd=folder, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        console = proc.stdout.decode("latin-1")
        raise RunFailed("%s, %s road: exit code %d in %s\n--- console:\n%s--- tail of out:\n%s"
                        % (job.name, road, proc.returncode, folder, console,
                           tail(os.path.join(folder, "out"))))
    return elapsed


def read_out(folder):
    """The lines of the job's `out`."""
    with open(os.path.join(folder, "out"), errors="replace") as f:
        return f.read().splitlines()


def basis_functions(lines):
    """vyr's "number of basis functions" of the first run in `out`."""
    for line in lines:
        m = NBF_LINE.match(line)
        if m:
            return int(m.group(1))
    return None


def time_roads(vyr, data_dir, folder, job, runs):
    """Wall times of `runs` fresh and restart roads, and vyr's number of functions."""
    env = vyr_env(data_dir, job.name + ".in")
    text = input_text(job)
    fresh, restart = [], []
    for _ in range(runs):
        new_folder(folder, job, text)
        fresh.append(run_vyr(vyr, folder, job, env, "fresh"))
        restart.append(run_vyr(vyr, folder, job, env, "restart"))
    return fresh, restart, basis_functions(read_out(folder))


def seconds(field):
    """An f10.3 field; NaN when it overflowed to asterisks."""
    try:
        return float(field)
    except ValueError:
        return math.nan


def split_runs(lines):
    """The lines of `out` cut into one list per run of vyr (out is appended to)."""
    starts = [i for i, line in enumerate(lines) if line.startswith(RUN_START)]
    return [lines[a:b] for a, b in zip(starts, starts[1:] + [len(lines)])]


def phases(run_lines):
    """(CPU seconds of the whole run, [(label, seconds)] of its phases, largest first).

    A label met more than once is summed; the whole-run phase is left out of
    the list (it is the run's total)."""
    total, by_label = math.nan, {}
    for line in run_lines:
        m = PHASE_LINE.match(line)
        if m:
            label, value = m.group(1).strip(), seconds(m.group(3))
            if label == WHOLE_RUN_PHASE:
                total = value
            else:
                by_label[label] = by_label.get(label, 0.0) + value
    order = list(by_label)
    ranked = sorted(by_label.items(), key=lambda kv: (-kv[1], order.index(kv[0])))
    return total, ranked


def phase_road(vyr, data_dir, folder, job):
    """One fresh and restart road with ip6=3: CPU phases of each run."""
    env = vyr_env(data_dir, job.name + ".in")
    new_folder(folder, job, input_text(job, extra=("ip6=3",)))
    run_vyr(vyr, folder, job, env, "fresh ip6=3")
    run_vyr(vyr, folder, job, env, "restart ip6=3")
    runs = split_runs(read_out(folder))
    if len(runs) != 2:
        raise RunFailed("%s: %d runs found in out after ip6=3 road, expected 2"
                        % (job.name, len(runs)))
    fresh_total, fresh_phases = phases(runs[0])
    restart_total, _ = phases(runs[1])
    return {"fresh_cpu": fresh_total, "restart_cpu": restart_total,
            "fresh_phases": fresh_phases[:PHASES_SHOWN]}


def find_psi4_path():
    """The folder to put on PYTHONPATH for Debian's psi4, or None."""
    for pattern in PSI4_GLOBS:
        found = sorted(glob.glob(pattern))
        if found:
            return os.path.dirname(os.path.dirname(found[0]))
    return None


def run_peer(jobs, runs, psi4_path, folder):
    """(psi4 result dict, None) or (None, reason) when the peer cannot run."""
    if psi4_path is None:
        return None, "psi4 not found"
    if not os.access(PEER_PYTHON, os.X_OK):
        return None, PEER_PYTHON + " not found"
    os.makedirs(folder, exist_ok=True)  # psi4 leaves timer.dat in its folder
    request_path = os.path.join(folder, "jobs.json")
    result_path = os.path.join(folder, "result.json")
    request = {"runs": runs,
            "jobs": [{"name": j.name, "atoms": list(j.atoms), "basis": j.peer_basis} for j in jobs]}
    with open(request_path, "w") as f:
        json.dump(request, f)
    env = dict(os.environ, PYTHONPATH=psi4_path)
    proc = subprocess.run([PEER_PYTHON, PEER_SCRIPT, request_path, result_path], cwd=folder,
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        message = proc.stderr.decode("latin-1").strip().splitlines()
        return None, "peer exit code %d: %s" % (proc.returncode, message[-1] if message else "")
    with open(result_path) as f:
        return json.load(f), None


def slope(xs, ys):
    """Least-squares slope of log y against log x."""
    lx, ly = [math.log(x) for x in xs], [math.log(y) for y in ys]
    mx, my = statistics.fmean(lx), statistics.fmean(ly)
    return (sum((a - mx) * (b - my) for a, b in zip(lx, ly))
            / sum((a - mx) ** 2 for a in lx))


def ms(value):
    """Milliseconds, or n/a."""
    return "n/a" if value is None or math.isnan(value) else "%.1f" % (1000 * value)


def ratio(num, den):
    """num/den to three places, or n/a."""
    return "n/a" if num is None or den is None else "%.3f" % (num / den)


def phase_cell(phase_list):
    """The largest phases as "label ms; ..."."""
    return "; ".join("%s %.0f" % (label, 1000 * sec) for label, sec in phase_list)


def result_rows(jobs, results):
    """The rows of the table, as lists of strings."""
    rows = []
    for job in jobs:
        r = results[job.name]
        rows.append([job.name, str(len(job.atoms)), str(r["nbf"]), ms(r["fresh"]),
                     ms(r["restart"]), ms(r["peer"]), ratio(r["fresh"], r["peer"]),
                     ratio(r["restart"], r["peer"]), ms(r["phases"]["fresh_cpu"]),
                     phase_cell(r["phases"]["fresh_phases"])])
    return rows


def print_table(jobs, results):
    """The table of medians, ratios and phases, then what each job is."""
    head = ["job", "atoms", "functions", "fresh ms", "restart ms", "peer ms", "fresh/peer",
            "restart/peer", "cpu ms", "largest fresh-road phases (cpu ms)"]
    rows = result_rows(jobs, results)
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]

    def line(cells):
        return "  ".join(c.ljust(w) if i in (0, len(cells) - 1) else c.rjust(w)
                         for i, (c, w) in enumerate(zip(cells, widths))).rstrip()

    print(line(head))
    print(line(["-" * w for w in widths]))
    for r in rows:
        print(line(r))
    print()
    print("fresh, restart: median wall time of vyr's fresh run and of its restart run;")
    print("peer: median of psi4 molecule + symmetry + basis set; cpu ms: vyr's own CPU time of")
    print("the fresh run (ip6=3 road, the '%s' phase), 1 ms resolution." % WHOLE_RUN_PHASE)
    for job in jobs:
        print("  %-12s %s" % (job.name, job.title))
        for note in job.note.splitlines():
            print("  %-12s   %s" % ("", note))
    print()


def scaling(jobs, results):
    """{basis: {(road, measure): slope}} for each series whose three jobs ran."""
    ran = {j.name: j for j in jobs}
    out = {}
    for basis, names in SERIES:
        if not all(n in ran for n in names):
            continue
        atoms = [len(ran[n].atoms) for n in names]
        size = [len(ran[n].atoms) * results[n]["nbf"] for n in names]
        out[basis] = {}
        for road in ("fresh", "restart"):
            times = [results[n][road] for n in names]
            out[basis][(road, "atoms")] = slope(atoms, times)
            out[basis][(road, "atoms x functions")] = slope(size, times)
    return out


def print_scaling(slopes):
    """The slope block."""
    if not slopes:
        print("scaling: not run (needs the series C22H46, C44H90, C66H134 of a basis)\n")
        return
    print("scaling: log-log least-squares slope of the wall time over C22H46, C44H90, C66H134")
    print("  %-8s %-8s %9s %21s" % ("basis", "road", "vs atoms", "vs atoms x functions"))
    for basis, s in slopes.items():
        for road in ("fresh", "restart"):
            print("  %-8s %-8s %9.2f %21.2f" % (basis, road, s[(road, "atoms")],
                                                 s[(road, "atoms x functions")]))
    print()


def targets(results, slopes):
    """[(description, value text, PASS/MISS/n/a)]."""
    checks = []
    r = results.get(TARGET_JOB)
    for road, limit in (("fresh", FRESH_TARGET), ("restart", RESTART_TARGET)):
        what = "%s %s road <= 1/%d of the peer" % (TARGET_JOB, road, round(1 / limit))
        if r is None or r["peer"] is None:
            checks.append((what, "n/a", "n/a"))
        else:
            value = r[road] / r["peer"]
            checks.append((what, "%.3f" % value, "PASS" if value <= limit else "MISS"))
    for basis, s in slopes.items():
        for road in ("fresh", "restart"):
            value = s[(road, "atoms")]
            checks.append(("%s %s slope vs atoms <= about 2 (%.1f)" % (basis, road, SLOPE_TARGET),
                           "%.2f" % value, "PASS" if value <= SLOPE_TARGET else "MISS"))
    if not slopes:
        checks.append(("slope vs atoms <= about 2", "n/a", "n/a (no series)"))
    return checks


def print_targets(checks):
    """The target lines."""
    print("targets:")
    for what, value, verdict in checks:
        print("  %-52s %7s  %s" % (what, value, verdict))


def machine():
    """CPU model, core count, date."""
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, %s" % (model, os.cpu_count() or 0,
                                 datetime.datetime.now().strftime("%Y-%m-%d %H:%M"))


def parse_args(argv, names):
    """The command line."""
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--bin", default=os.path.join(CHECKOUT, "build", "bin", "vyr"),
                   help="the vyr to time (default: build/bin/vyr of this checkout)")
    p.add_argument("--runs", type=int, help="roads per job (default %d, %d with --quick)"
                   % (DEFAULT_RUNS, QUICK_RUNS))
    p.add_argument("--jobs", help="comma-separated jobs out of: " + ",".join(names))
    p.add_argument("--quick", action="store_true",
                   help="%d runs, no scaling series" % QUICK_RUNS)
    p.add_argument("--keep", action="store_true", help="keep the scratch folder")
    p.add_argument("--no-peer", action="store_true", help="do not run psi4")
    p.add_argument("--psi4-path", help="folder holding psi4/ (default: found under /usr/lib)")
    p.add_argument("--strict", action="store_true", help="exit 1 on a missed target")
    args = p.parse_args(argv)
    if args.runs is not None and args.runs < 1:
        p.error("--runs must be at least 1")
    if args.jobs:
        unknown = [n for n in args.jobs.split(",") if n not in names]
        if unknown:
            p.error("unknown job %s; jobs: %s" % (",".join(unknown), ",".join(names)))
    return args


def pick_jobs(args, jobs):
    """The jobs asked for: --jobs, else all (without the series under --quick)."""
    if args.jobs:
        wanted = args.jobs.split(",")
        return [j for j in jobs if j.name in wanted]
    return [j for j in jobs if not (args.quick and j.series_only)]


def time_vyr(args, jobs, runs, scratch):
    """{job name: {"fresh", "restart", "nbf", "phases"}} from vyr's roads."""
    data_dir = os.path.join(CHECKOUT, "data")
    results = {}
    for job in jobs:
        folder = os.path.join(scratch, job.name)
        fresh, restart, nbf = time_roads(args.bin, data_dir, folder, job, runs)
        results[job.name] = {"fresh": statistics.median(fresh),
                             "restart": statistics.median(restart), "nbf": nbf,
                             "phases": phase_road(args.bin, data_dir, folder, job), "peer": None}
        print("  %-12s fresh %s ms, restart %s ms" % (job.name, ms(results[job.name]["fresh"]),
                                                    ms(results[job.name]["restart"])),
              flush=True)
    return results


def add_peer(args, jobs, runs, scratch, results):
    """Peer medians into results; the list of basis-size mismatches."""
    if args.no_peer:
        print("peer: n/a (--no-peer)\n")
        return []
    psi4_path = args.psi4_path or find_psi4_path()
    print("peer: psi4 from %s, %d runs per job ..." % (psi4_path, runs), flush=True)
    peer, why = run_peer(jobs, runs, psi4_path, os.path.join(scratch, "peer"))
    if peer is None:
        print("peer: n/a (%s)\n" % why)
        return []
    print("peer: psi4 %s\n" % peer["version"])
    mismatches = []
    for job in jobs:
        p = peer["jobs"][job.name]
        results[job.name]["peer"] = statistics.median(p["times"])
        if p["nbf"] != results[job.name]["nbf"]:
            mismatches.append("%s: psi4 has %s basis functions, vyr %s"
                              % (job.name, p["nbf"], results[job.name]["nbf"]))
    return mismatches


def main(argv):
    jobs = all_jobs()
    args = parse_args(argv, [j.name for j in jobs])
    jobs = pick_jobs(args, jobs)
    runs = args.runs or (QUICK_RUNS if args.quick else DEFAULT_RUNS)
    if not os.access(args.bin, os.X_OK):
        sys.exit("vyr_road: no program %s (build first: ./run-example.sh)" % args.bin)
    scratch = tempfile.mkdtemp(prefix="vyr_road.")
    print("vyr_road: %s, %d runs per job\nmachine: %s\nscratch: %s\n"
          % (args.bin, runs, machine(), scratch), flush=True)
    try:
        results = time_vyr(args, jobs, runs, scratch)
        print()
        mismatches = add_peer(args, jobs, runs, scratch, results)
    except RunFailed as failure:
        print("vyr_road: a run failed:\n%s" % failure)
        print("scratch kept: %s" % scratch)
        return 1
    print_table(jobs, results)
    slopes = scaling(jobs, results)
    print_scaling(slopes)
    checks = targets(results, slopes)
    print_targets(checks)
    for m in mismatches:
        print("MISMATCH " + m)
    if args.keep:
        print("scratch kept: %s" % scratch)
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    missed = any(verdict == "MISS" for _, _, verdict in checks)
    return 1 if mismatches or (args.strict and missed) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
