#!/usr/bin/env python3
"""One run of one of SciPy's global optimizers on a .nl problem.

    scipy_solve.py LIBRARY STUB ALGORITHM BUDGET SEED [INTEGERS]

LIBRARY is bench/asl_eval.cpp built as a shared library: the objective, box and
rows come from ASL exactly as `ostrel` reads them. ALGORITHM is
dual_annealing or differential_evolution, run with its default settings, the
seed and at most BUDGET evaluations: the evaluation past the budget raises,
which ends the run. The linear rows are given to differential_evolution as a
LinearConstraint; dual_annealing takes none and searches the box, and
dual_annealing_penalty is dual_annealing on the objective plus
PENALTY_WEIGHT times the sum of the rows' violations. When
INTEGERS is above 0 the last INTEGERS variables are integer and go to
differential_evolution as its `integrality` mask. Prints "rows given" or
"rows not given", then how the run ended.
"""
import ctypes
import sys

import numpy as np
from scipy.optimize import LinearConstraint, differential_evolution, dual_annealing


# Larger than any multiplier of the benchmark's problems, which makes the
# penalty exact: its minimisers are the problem's.
PENALTY_WEIGHT = 1e4


class BudgetSpent(Exception):
    pass


def open_problem(library, stub):
    lib = ctypes.CDLL(library)
    lib.ostrel_asl_open.restype = ctypes.c_void_p
    lib.ostrel_asl_open.argtypes = [ctypes.c_char_p]
    for name in ("ostrel_asl_variables", "ostrel_asl_rows"):
        getattr(lib, name).argtypes = [ctypes.c_void_p]
    lib.ostrel_asl_evaluate.restype = ctypes.c_double
    lib.ostrel_asl_evaluate.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
    handle = lib.ostrel_asl_open(stub.encode())
    if not handle:
        raise SystemExit("scipy_solve: cannot read " + stub)
    return lib, handle


def read_box_and_rows(lib, handle):
    n = lib.ostrel_asl_variables(handle)
    m = lib.ostrel_asl_rows(handle)
    lb, ub = np.zeros(n), np.zeros(n)
    pointer = lambda a: a.ctypes.data_as(ctypes.POINTER(ctypes.c_double))
    lib.ostrel_asl_bounds(ctypes.c_void_p(handle), pointer(lb), pointer(ub))
    A, b = np.zeros((m, n)), np.zeros(m)
    if m > 0:
        lib.ostrel_asl_row_system(ctypes.c_void_p(handle), pointer(A), pointer(b))
    return lb, ub, A, b


def main():
    library, stub, algorithm, budget, seed = sys.argv[1:6]
    budget, seed = int(budget), int(seed)
    integers = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    lib, handle = open_problem(library, stub)
    lb, ub, A, b = read_box_and_rows(lib, handle)
    spent = [0]

    def objective(x):
        if spent[0] >= budget:
            raise BudgetSpent()
        spent[0] += 1
        x = np.ascontiguousarray(x, dtype=np.float64)
        return lib.ostrel_asl_evaluate(handle, x.ctypes.data_as(ctypes.POINTER(ctypes.c_double)))

    def penalised(x):
        return objective(x) + PENALTY_WEIGHT * np.maximum(A @ x - b, 0.0).sum()

    bounds = list(zip(lb, ub))
    rows_given = algorithm == "differential_evolution" and len(b) > 0
    print("rows given" if rows_given else "rows not given")
    try:
        if algorithm == "dual_annealing":
            result = dual_annealing(objective, bounds, maxfun=budget, seed=seed)
        elif algorithm == "dual_annealing_penalty":
            result = dual_annealing(penalised, bounds, maxfun=budget, seed=seed)
        elif algorithm == "differential_evolution":
            constraints = LinearConstraint(A, -np.inf, b) if rows_given else ()
            integrality = [False] * (len(lb) - integers) + [True] * integers if integers else None
            result = differential_evolution(objective, bounds, seed=seed, constraints=constraints,
                                            integrality=integrality)
        else:
            raise SystemExit("scipy_solve: no algorithm " + algorithm)
        print("result", result.message)
    except BudgetSpent:
        print("result budget spent")
    lib.ostrel_asl_close(ctypes.c_void_p(handle))


if __name__ == "__main__":
    main()
