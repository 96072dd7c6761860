"""The psi4 peer of vyr_road.py: molecule, symmetry and basis set, timed.

Run by vyr_road.py as `/usr/bin/python3 psi4_peer.py JOBS.json RESULT.json`
with PYTHONPATH set to the folder that holds psi4 (Debian's psi4 1.3.2 is
not on Python's default path). JOBS.json holds {"runs": N, "jobs": [{"name",
"atoms": ["C x y z", ...] (angstrom), "basis": NAME or {"*": NAME, "Mo":
NAME, ...}}]}. For each job, N times: psi4.geometry, update_geometry,
schoenflies_symbol (symmetry detection) and BasisSet.build of the orbital
basis, the four timed together. RESULT.json gets, per job, the times in
seconds, the number of basis functions and the point group.

Exit code 2 (message on stderr) when psi4 cannot be imported.
"""
import json
import sys
import time


def import_psi4():
    """psi4, quiet, or exit 2 when it is not there."""
    try:
        import psi4
    except Exception as exc:  # ImportError, or a broken install
        sys.stderr.write("psi4 import failed: %s\n" % exc)
        sys.exit(2)
    psi4.core.be_quiet()
    return psi4


def basis_target(psi4, name, basis):
    """The target BasisSet.build takes: the name, or a registered per-element set."""
    if isinstance(basis, str):
        return basis
    key = "VYR_ROAD_" + name.upper().replace("-", "_")

    def assign(mol, role):
        mol.set_basis_all_atoms(basis["*"], role=role)
        for symbol, bname in basis.items():
            if symbol != "*":
                mol.set_basis_by_symbol(symbol, bname, role=role)
        return {}

    psi4.qcdb.libmintsbasisset.basishorde[key] = assign
    return key


def time_job(psi4, job, runs):
    """Times, nbf and point group of one job."""
    geometry = "\n".join(job["atoms"])
    target = basis_target(psi4, job["name"], job["basis"])
    times = []
    nbf = group = None
    for _ in range(runs):
        start = time.perf_counter()
        mol = psi4.geometry(geometry)
        mol.update_geometry()
        group = mol.schoenflies_symbol()
        basis = psi4.core.BasisSet.build(mol, "ORBITAL", target)
        times.append(time.perf_counter() - start)
        nbf = basis.nbf()
    return {"times": times, "nbf": nbf, "point_group": group}


def main():
    with open(sys.argv[1]) as f:
        request = json.load(f)
    psi4 = import_psi4()
    result = {"version": psi4.__version__, "jobs": {}}
    for job in request["jobs"]:
        result["jobs"][job["name"]] = time_job(psi4, job, request["runs"])
    with open(sys.argv[2], "w") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
