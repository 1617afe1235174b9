#!/usr/bin/env python3
"""One run of a SciPy method on a .nl problem with nonlinear constraints.

    scipy_nonlinear.py LIBRARY STUB ALGORITHM BUDGET SEED

LIBRARY is bench/asl_eval.cpp built as a shared library, as for scipy_solve.py.
ALGORITHM is one of

  cobyla   minimize(method='COBYLA'), restarted from points drawn uniformly in
           the box until the budget is spent;
  slsqp    minimize(method='SLSQP') with its default two-point difference
           gradients, restarted the same way;
  differential_evolution
           with the nonlinear constraints as a NonlinearConstraint and the
           linear rows as a LinearConstraint, default settings and the seed.

COBYLA and SLSQP work on the box mapped onto the unit cube (x = lb + u (ub - lb)),
so that one trust radius or difference step suits every variable; COBYLA, which
takes no bounds, gets them as constraints and is evaluated at its point moved
into the box. Every method gets the constraints in the units the benchmark
judges them in: (c(x) - side) / max(1, |side|), >= 0 or = 0.

A pass evaluates the objective and every nonlinear constraint at one point, as
`ostrel` does; the method asking again at the same point (SciPy asks for the
objective and for each constraint separately) costs nothing. The pass past
BUDGET raises, which ends the run. Prints "passes N", "starts K" and "x" with
the best feasible point among those evaluated ("x none" when no point was):
feasible as the benchmark judges it, every nonlinear constraint within 1e-6 of
max(1, |side|), the rows to rounding and the box exactly.
"""
import collections
import ctypes
import sys
import warnings

import numpy as np
from scipy.optimize import LinearConstraint, NonlinearConstraint, differential_evolution, minimize

from scipy_solve import BudgetSpent, open_problem, read_box_and_rows

FEASTOL = 1e-6
ABSENT = 1e20  # a side at or beyond it is no side
REMEMBERED = 4096  # the points whose values a repeated request finds


def pointer(a):
    return a.ctypes.data_as(ctypes.POINTER(ctypes.c_double))


class Problem:
    def __init__(self, library, stub):
        self.lib, self.handle = open_problem(library, stub)
        self.lib.ostrel_asl_nonlinear.argtypes = [ctypes.c_void_p]
        self.lb, self.ub, self.A, self.b = read_box_and_rows(self.lib, self.handle)
        k = self.lib.ostrel_asl_nonlinear(self.handle)
        self.lo, self.hi = np.zeros(k), np.zeros(k)
        if k > 0:
            self.lib.ostrel_asl_nonlinear_sides(ctypes.c_void_p(self.handle), pointer(self.lo),
                                                pointer(self.hi))
        self.one_sided, self.equalities = self.scaled_sides()

    def scaled_sides(self):
        """Which constraint and side each scaled function of G stands for: the
        inequalities (index, side, +1 for a lower side or -1 for an upper one), then
        the equalities (index, side)."""
        one_sided, equalities = [], []
        for i, (lo, hi) in enumerate(zip(self.lo, self.hi)):
            if lo == hi:
                equalities.append((i, lo))
                continue
            if lo > -ABSENT:
                one_sided.append((i, lo, 1.0))
            if hi < ABSENT:
                one_sided.append((i, hi, -1.0))
        return one_sided, equalities

    def pass_at(self, x):
        """The objective and the nonlinear constraints' values at x, or None."""
        x = np.ascontiguousarray(x, dtype=np.float64)
        f, c = ctypes.c_double(0.0), np.zeros(len(self.lo))
        ok = self.lib.ostrel_asl_pass(ctypes.c_void_p(self.handle), pointer(x), ctypes.byref(f),
                                      pointer(c))
        return (f.value, c) if ok else None

    def feasible(self, x, c):
        if np.any(x < self.lb) or np.any(x > self.ub):
            return False
        if len(self.b) > 0:
            size = 1.0 + np.abs(self.b) + np.abs(self.A) @ np.abs(x)
            if np.any(self.A @ x - self.b > 1e-12 * size):
                return False
        below, above = self.lo > -ABSENT, self.hi < ABSENT
        miss_below = (self.lo[below] - c[below]) / np.maximum(1.0, np.abs(self.lo[below]))
        miss_above = (c[above] - self.hi[above]) / np.maximum(1.0, np.abs(self.hi[above]))
        return bool(np.all(miss_below <= FEASTOL) and np.all(miss_above <= FEASTOL))


class Passes:
    """The budget of passes, the values of the points seen, and the best
    feasible point so far."""

    def __init__(self, problem, budget):
        self.problem, self.budget = problem, budget
        self.spent = 0
        self.seen = collections.OrderedDict()
        self.best_f, self.best_x = np.inf, None

    def at(self, x):
        x = np.clip(np.asarray(x, dtype=np.float64), self.problem.lb, self.problem.ub)
        key = x.tobytes()
        if key in self.seen:
            self.seen.move_to_end(key)
            return self.seen[key]
        if self.spent >= self.budget:
            raise BudgetSpent()
        self.spent += 1
        values = self.problem.pass_at(x)
        if values is None:
            values = (np.inf, None)
        elif values[0] < self.best_f and self.problem.feasible(x, values[1]):
            self.best_f, self.best_x = values[0], x.copy()
        self.seen[key] = values
        if len(self.seen) > REMEMBERED:
            self.seen.popitem(last=False)
        return values

    def objective(self, x):
        f = self.at(x)[0]
        return f if np.isfinite(f) else 1e20

    def inequalities(self, x):
        """The scaled one-sided constraints, each >= 0 where it holds."""
        c = self.at(x)[1]
        if c is None:
            return np.full(len(self.problem.one_sided), -1e20)
        return np.array([sense * (c[i] - side) / max(1.0, abs(side))
                         for i, side, sense in self.problem.one_sided])

    def equalities(self, x):
        c = self.at(x)[1]
        if c is None:
            return np.full(len(self.problem.equalities), 1e20)
        return np.array([(c[i] - side) / max(1.0, abs(side)) for i, side in self.problem.equalities])


def restarted(passes, rng, method):
    """COBYLA or SLSQP on the unit cube, from random starts until the budget is spent."""
    p = passes.problem
    width = p.ub - p.lb
    to_box = lambda u: p.lb + u * width
    constraints = []
    if p.one_sided:
        constraints.append({'type': 'ineq', 'fun': lambda u: passes.inequalities(to_box(u))})
    if len(p.b) > 0:
        constraints.append({'type': 'ineq', 'fun': lambda u: p.b - p.A @ to_box(u)})
    equalities = lambda u: passes.equalities(to_box(u))
    if method == 'COBYLA':
        if p.equalities:
            constraints.append({'type': 'ineq', 'fun': equalities})
            constraints.append({'type': 'ineq', 'fun': lambda u: -equalities(u)})
        constraints.append({'type': 'ineq', 'fun': lambda u: np.concatenate([u, 1.0 - u])})
        options, bounds = {'rhobeg': 0.25, 'tol': 1e-8, 'maxiter': passes.budget}, None
    else:
        if p.equalities:
            constraints.append({'type': 'eq', 'fun': equalities})
        options, bounds = {'ftol': 1e-10, 'maxiter': 200}, [(0.0, 1.0)] * len(p.lb)
    starts = 0
    try:
        while True:
            starts += 1
            try:
                minimize(lambda u: passes.objective(to_box(u)), rng.uniform(0.0, 1.0, len(p.lb)),
                         method=method, bounds=bounds, constraints=constraints, options=options)
            except (ValueError, ArithmeticError, np.linalg.LinAlgError):
                pass  # a start that breaks the method is one more start spent
    except BudgetSpent:
        pass
    return starts


def evolution(passes, seed):
    p = passes.problem
    constraints = []
    if p.one_sided or p.equalities:
        k, e = len(p.one_sided), len(p.equalities)
        g = lambda x: np.concatenate([passes.inequalities(x), passes.equalities(x)])
        constraints.append(NonlinearConstraint(g, np.zeros(k + e),
                                               np.concatenate([np.full(k, np.inf), np.zeros(e)])))
    if len(p.b) > 0:
        constraints.append(LinearConstraint(p.A, -np.inf, p.b))
    try:
        differential_evolution(passes.objective, list(zip(p.lb, p.ub)), seed=seed,
                               constraints=constraints)
    except BudgetSpent:
        pass
    return 1


def main():
    library, stub, algorithm, budget, seed = sys.argv[1:6]
    problem = Problem(library, stub)
    passes = Passes(problem, int(budget))
    rng = np.random.default_rng(int(seed))
    warnings.simplefilter('ignore')  # each start's complaints say nothing about the run
    if algorithm == 'cobyla':
        starts = restarted(passes, rng, 'COBYLA')
    elif algorithm == 'slsqp':
        starts = restarted(passes, rng, 'SLSQP')
    elif algorithm == 'differential_evolution':
        starts = evolution(passes, int(seed))
    else:
        raise SystemExit('scipy_nonlinear: no algorithm ' + algorithm)
    print('passes', passes.spent)
    print('starts', starts)
    print('x', 'none' if passes.best_x is None else ' '.join('%.17g' % v for v in passes.best_x))
    problem.lib.ostrel_asl_close(ctypes.c_void_p(problem.handle))


if __name__ == '__main__':
    main()
