"""Ostrel: a derivative-free global optimizer for bounded, linearly constrained problems.

    >>> import ostrel
    >>> res = ostrel.minimize(lambda x: (x**2).sum(), [(-5, 5)] * 3, seed=1)
    >>> res.x, res.fun, res.nfev

A particle swarm explores; whenever the swarm brings its leader nothing new, a
pattern search polls around the leader's best point. Every point handed to
``fun`` lies inside the bounds and keeps the linear constraints (equalities to
rounding), so ``fun`` may be undefined outside them.
"""
import multiprocessing
import sys

import numpy as np

from ostrel import _ostrel

__all__ = ["minimize", "OptimizeResult", "STATUS"]

# Result.status, as the library numbers its outcomes.
STATUS = {
    0: "converged",
    1: "evaluation limit",
    2: "iteration limit",
    3: "time limit",
    4: "stopped",
    5: "evaluation error",
    6: "infeasible",
    7: "no value",
    8: "no population",
    9: "invalid input",
    10: "no integer point",
}


class OptimizeResult(dict):
    """The outcome of a run, read as attributes (as SciPy's OptimizeResult):
    x, fun, nfev, nit, success, status, message."""

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError as missing:
            raise AttributeError(name) from missing

    __setattr__ = dict.__setitem__
    __delattr__ = dict.__delitem__

    def __repr__(self):
        if not self:
            return self.__class__.__name__ + "()"
        width = max(map(len, self.keys())) + 1
        return "\n".join(k.rjust(width) + ": " + repr(v) for k, v in self.items())

    def __dir__(self):
        return list(self.keys())


def _as_bounds(bounds, x0):
    """Lower and upper bounds as lists; None or an infinity is an absent side."""
    if hasattr(bounds, "lb") and hasattr(bounds, "ub"):  # scipy.optimize.Bounds
        lb, ub = np.atleast_1d(np.asarray(bounds.lb, float)), np.atleast_1d(np.asarray(bounds.ub, float))
        n = max(lb.size, ub.size, 0 if x0 is None else np.size(x0))
        lb, ub = np.broadcast_to(lb, (n,)), np.broadcast_to(ub, (n,))
    else:
        pairs = list(bounds)
        if any(len(pair) != 2 for pair in pairs):
            raise ValueError("bounds must be (low, high) pairs, one for each variable")
        lb = np.array([-np.inf if lo is None else lo for lo, _ in pairs], float)
        ub = np.array([np.inf if hi is None else hi for _, hi in pairs], float)
    return lb.tolist(), ub.tolist()


def _rows_of(constraint, n):
    """(A, lb, ub) of one linear constraint: a LinearConstraint, a dict, or a tuple."""
    if hasattr(constraint, "fun"):
        raise TypeError("only linear constraints are supported (lb <= A x <= ub)")
    if isinstance(constraint, dict):
        A, lb, ub = constraint["A"], constraint.get("lb", -np.inf), constraint.get("ub", np.inf)
    elif hasattr(constraint, "A"):
        A, lb, ub = constraint.A, constraint.lb, constraint.ub
    else:
        A, lb, ub = constraint
    if hasattr(A, "toarray"):
        A = A.toarray()
    A = np.atleast_2d(np.asarray(A, float))
    if A.shape[1] != n:
        raise ValueError(f"a constraint matrix has {A.shape[1]} columns for {n} variables")
    m = A.shape[0]
    lb = np.broadcast_to(np.asarray(-np.inf if lb is None else lb, float), (m,))
    ub = np.broadcast_to(np.asarray(np.inf if ub is None else ub, float), (m,))
    return A, lb, ub


def _as_rows(constraints, n):
    if constraints is None:
        constraints = ()
    if hasattr(constraints, "A") or hasattr(constraints, "fun") or isinstance(constraints, dict):
        constraints = (constraints,)
    elif isinstance(constraints, tuple) and len(constraints) == 3 and not hasattr(constraints[0], "A") \
            and np.ndim(constraints[0]) >= 1 and not isinstance(constraints[0], (dict, tuple)):
        constraints = (constraints,)  # a single (A, lb, ub)
    parts = [_rows_of(c, n) for c in constraints]
    if not parts:
        return np.zeros((0, n)), [], []
    A = np.vstack([p[0] for p in parts])
    return A, np.concatenate([p[1] for p in parts]).tolist(), np.concatenate([p[2] for p in parts]).tolist()


def _mapped(fun, workers):
    """fun over the rows of a block, through `workers` (processes, or a map-like callable)."""
    if callable(workers):
        return lambda X: np.asarray(list(workers(fun, list(X))), float), None
    processes = multiprocessing.cpu_count() if workers == -1 else int(workers)
    if processes < 1:
        raise ValueError("workers must be -1, a positive count or a map-like callable")
    pool = multiprocessing.Pool(processes)
    return lambda X: np.asarray(pool.map(fun, list(X)), float), pool


def minimize(fun, bounds, x0=None, constraints=(), *, args=(), maxfev=2000, maxiter=2000,
             restarts=0, seed=None, maxtime=None, popsize=42, tol=1e-5, vectorized=False,
             workers=1, evalerrors=0, callback=None, disp=False, options=None):
    """Minimise fun(x, *args) over lb <= x <= ub and the linear constraints.

    fun        the objective: fun(x) for x of shape (n,) returning a number, or with
               vectorized=True fun(X) for X of shape (k, n) returning k numbers.
    bounds     (low, high) pairs, None for an absent side, or scipy.optimize.Bounds.
    x0         an initial guess, placed in the first swarm.
    constraints  linear constraints lb <= A x <= ub (equalities where lb == ub):
               scipy.optimize.LinearConstraint objects, dicts with A, lb, ub, or
               (A, lb, ub) tuples; one or a sequence of them.
    maxfev     the evaluation budget; maxiter the iteration limit.
    restarts   new swarms after convergence while the budget lasts (0 none);
               raise maxiter with it.
    seed       a nonzero int for a repeatable run; None seeds from the clock.
    maxtime    a time limit in seconds.
    popsize    particles in the swarm; tol the stopping tolerance.
    workers    1 evaluates here; a count (-1: every CPU) evaluates each block of
               points in that many processes (fun must pickle); a map-like
               callable, workers(fun, points), does it its own way.
    evalerrors 0: an exception in fun ends the run with the best point so far;
               1: the point counts as infeasible and the run goes on.
    callback   callback(intermediate_result) after each iteration, with x, fun,
               nit and nfev; returning True or raising StopIteration stops the run.
    disp       print the console solver's trace.
    options    any other setting by its name (`ostrel -=` lists them), as a dict.

    Returns an OptimizeResult with x, fun, nfev, nit, success, status (see
    ostrel.STATUS) and message. Ctrl-C stops the run and returns its best point.
    """
    x0 = None if x0 is None else np.asarray(x0, float).ravel()
    lower, upper = _as_bounds(bounds, x0)
    n = len(lower)
    A, row_lower, row_upper = _as_rows(constraints, n)
    if seed is not None and (int(seed) != seed or seed == 0):
        raise ValueError("seed must be a nonzero whole number, or None to seed from the clock")
    if vectorized and workers != 1:
        raise ValueError("workers and vectorized exclude each other: a vectorized fun spreads its own block")

    settings = {"maxf": maxfev, "maxit": maxiter, "restarts": restarts, "size": popsize, "tol": tol,
                "evalerrors": evalerrors, "seed": 0 if seed is None else seed,
                "maxtime": 0 if maxtime is None else maxtime}
    if callback is not None:
        settings["iprint"] = 1
    if not disp and callback is None:
        settings["iprint"] = -1
    settings.update(options or {})

    objective = (lambda x: fun(x, *args)) if args else fun
    pool = None
    if workers != 1:
        objective, pool = _mapped(objective, workers)
        vectorized = True

    def progress(nit, nfev, x, f):
        return bool(callback(OptimizeResult(x=x, fun=f, nit=nit, nfev=nfev)))

    try:
        out = _ostrel.solve(objective, bool(vectorized), n, lower, upper, A, row_lower, row_upper,
                            None if x0 is None else x0.tolist(), list(settings.items()),
                            progress if callback is not None else None,
                            sys.stdout.write if disp else None)
    finally:
        if pool is not None:
            pool.terminate()
    message = out["message"]
    if out["status"] == 9:
        raise ValueError(message)
    if out["interrupted"]:
        message = "Interrupted (Ctrl-C): the best point so far"
    elif out["failure"] and out["status"] == 5:
        message = "The objective raised " + type(out["error"]).__name__ + ": " + out["failure"]
    result = OptimizeResult(x=out["x"], fun=out["fun"], nfev=out["nfev"], nit=out["nit"],
                            success=out["success"], status=out["status"], message=message)
    if out["error"] is not None:
        result["exception"] = out["error"]
    return result
