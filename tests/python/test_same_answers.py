"""A problem written both ways, as a Python function and as the .nl file the
console solver reads, gives the same point after the same number of
evaluations with the same seed and settings. The functions compute what ASL
computes for each file's expression, operation for operation (a square as
t*t, a sum from its first term on); both sides run OpenBLAS's baseline
kernels (OPENBLAS_CORETYPE=Prescott, set by the test's CMake entry)."""
import os
import shutil
import subprocess

import numpy as np
import pytest

import ostrel

SOURCE = os.environ.get("OSTREL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("OSTREL_BINARY")
FIXTURES = os.path.join(SOURCE, "tests", "linear", "fixtures")


def hs021(x):
    return 0.01 * (x[0] * x[0]) + x[1] * x[1] + -100.0


def equality(x):
    return x[0] * x[0] + x[1] * x[1]


CASES = [
    ("hs021", hs021, [(2, 50), (-50, 50)], [([10, -1], 10, np.inf)],
     {"seed": 5, "maxf": 3000}),
    ("hs021", hs021, [(2, 50), (-50, 50)], [([10, -1], 10, np.inf)],
     {"seed": 11, "maxf": 6000, "restarts": 3, "maxit": 6000}),
    ("equality", equality, [(-5, 5), (-5, 5)], [([1, 1], 1, 1)], {"seed": 3, "size": 10}),
]


def read_primal(path):
    """The primal values of an AMPL solution file in ASL's text form."""
    lines = open(path).read().split("\n")
    at = lines.index("Options")
    options = int(lines[at + 1])
    numbers = lines[at + 2 + options:]
    duals, primals = int(numbers[1]), int(numbers[3])
    return np.array([float(v) for v in numbers[4 + duals:4 + duals + primals]])


def reported_evaluations(out):
    line = [l for l in out.splitlines() if l.endswith(" function evaluations")][-1]
    return int(line.split()[0])


@pytest.mark.skipif(not BINARY, reason="needs the built console solver (OSTREL_BINARY)")
@pytest.mark.parametrize("stub, fun, bounds, constraints, settings", CASES)
def test_the_module_and_the_console_solver_agree_bit_for_bit(tmp_path, stub, fun, bounds,
                                                             constraints, settings):
    shutil.copy(os.path.join(FIXTURES, stub + ".nl"), tmp_path)
    args = [BINARY, stub, "-AMPL"] + [f"{k}={v}" for k, v in settings.items()]
    run = subprocess.run(args, cwd=tmp_path, capture_output=True, text=True, check=True)
    x = read_primal(os.path.join(tmp_path, stub + ".sol"))

    names = {"maxf": "maxfev", "size": "popsize"}
    keywords = {names.get(k, k): v for k, v in settings.items() if k != "maxit"}
    options = {"maxit": settings["maxit"]} if "maxit" in settings else None
    res = ostrel.minimize(fun, bounds, constraints=constraints, options=options, **keywords)
    assert res.success, res.message
    assert np.array_equal(res.x, x)
    assert res.fun == fun(x)
    assert res.nfev == reported_evaluations(run.stdout)
