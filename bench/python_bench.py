#!/usr/bin/env python3
"""The Python module beside SciPy's global optimizers, on the same Python functions.

    python_bench.py [--seeds 10] [--jobs 4] [--out bench/results]

Run with Debian's python3 and the module on PYTHONPATH (bench/run_python.sh
does both). Two parts, written to OUT/python.md and OUT/python.png:

1. Overhead: what a run of ostrel.minimize costs per evaluation above the
   Python call of the objective itself, at n = 2, 10 and 50, calling fun one
   point at a time and with vectorized=True. The call itself is timed as a
   loop of fun(x) on one array; a run's time per evaluation less that is the
   run's own cost: the bridge (a fresh array per point, the call, the value
   back) and the optimizer's own work. Medians of 5 repetitions.
2. Quality: success rates at 2,000 and 20,000 evaluations over the seeds, for
   ostrel (defaults, and restarts=1000), differential_evolution,
   dual_annealing and direct, each with its defaults, the seed and the budget.
   A run succeeds when its best value is within 1e-4 max(1, |f*|) of the
   known minimum. The problems with linear rows give DE a LinearConstraint
   (it evaluates points outside and penalises them; only feasible points
   count as its answer); dual_annealing and direct take no rows and are left
   out there.
"""
import argparse
import math
import multiprocessing
import os
import statistics
import subprocess
import time

import numpy as np

import ostrel

# ---------------------------------------------------------------- problems


def sphere(x):
    return float(x @ x)


def rosenbrock(x):
    return float(np.sum(100.0 * (x[1:] - x[:-1] ** 2) ** 2 + (1 - x[:-1]) ** 2))


def rastrigin(x):
    return float(10 * x.size + np.sum(x * x - 10 * np.cos(2 * np.pi * x)))


def ackley(x):
    n = x.size
    return float(-20 * np.exp(-0.2 * np.sqrt(x @ x / n)) - np.exp(np.sum(np.cos(2 * np.pi * x)) / n)
                 + 20 + math.e)


def griewank(x):
    i = np.arange(1, x.size + 1)
    return float(1 + x @ x / 4000 - np.prod(np.cos(x / np.sqrt(i))))


def styblinski_tang(x):
    return float(np.sum(x**4 - 16 * x**2 + 5 * x) / 2)


def camel(x):
    a, b = x
    return float((4 - 2.1 * a * a + a**4 / 3) * a * a + a * b + (-4 + 4 * b * b) * b * b)


def levy(x):
    w = 1 + (x - 1) / 4
    return float(np.sin(np.pi * w[0]) ** 2
                 + np.sum((w[:-1] - 1) ** 2 * (1 + 10 * np.sin(np.pi * w[:-1] + 1) ** 2))
                 + (w[-1] - 1) ** 2 * (1 + np.sin(2 * np.pi * w[-1]) ** 2))


def hs021(x):
    return float(0.01 * x[0] ** 2 + x[1] ** 2 - 100)


def hs035(x):
    a, b, c = x
    return float(9 - 8 * a - 6 * b - 4 * c + 2 * a * a + 2 * b * b + c * c + 2 * a * b + 2 * a * c)


def corner(x):
    return float(np.sum((x - 1) ** 2))


def plane(x):
    return float((x[0] - 1) ** 2 + (x[1] - 2) ** 2 + x[2] ** 2)


def box(n, lo, hi):
    return [(lo, hi)] * n


# name, fun, bounds, rows [(a, lb, ub)], f*
PROBLEMS = [
    ("sphere10", sphere, box(10, -5, 5), [], 0.0),
    ("rosenbrock2", rosenbrock, box(2, -2, 2), [], 0.0),
    ("rosenbrock5", rosenbrock, box(5, -2, 2), [], 0.0),
    ("rastrigin2", rastrigin, box(2, -5.12, 5.12), [], 0.0),
    ("rastrigin5", rastrigin, box(5, -5.12, 5.12), [], 0.0),
    ("ackley5", ackley, box(5, -32.768, 32.768), [], 0.0),
    ("griewank5", griewank, box(5, -600, 600), [], 0.0),
    ("styblinski5", styblinski_tang, box(5, -5, 5), [], -39.16616570377142 * 5),
    ("camel", camel, [(-3, 3), (-2, 2)], [], -1.031628453489877),
    ("levy5", levy, box(5, -10, 10), [], 0.0),
    ("hs021", hs021, [(2, 50), (-50, 50)], [([10, -1], 10, np.inf)], -99.96),
    ("hs035", hs035, box(3, 0, 10), [([1, 1, 2], -np.inf, 3)], 1 / 9),
    ("corner5", corner, box(5, 0, 1), [([1] * 5, -np.inf, 1)], 3.2),
    ("plane3", plane, box(3, -5, 5), [([1, 1, 1], 2, 2)], 1 / 3),
]

# ---------------------------------------------------------------- solvers


class BudgetSpent(Exception):
    pass


class Counted:
    """fun within a budget, keeping the best value among points that keep the rows."""

    def __init__(self, fun, rows, budget):
        self.fun, self.budget, self.calls, self.best = fun, budget, 0, math.inf
        self.A = np.array([r[0] for r in rows], float).reshape(len(rows), -1) if rows else None
        self.lb = np.array([r[1] for r in rows], float)
        self.ub = np.array([r[2] for r in rows], float)

    def feasible(self, x):
        if self.A is None:
            return True
        ax = self.A @ x
        tol = 1e-9 * (1 + np.abs(ax))
        return bool(np.all(ax >= self.lb - tol) and np.all(ax <= self.ub + tol))

    def __call__(self, x):
        if self.calls >= self.budget:
            raise BudgetSpent
        self.calls += 1
        f = self.fun(np.asarray(x, float))
        if self.feasible(x) and f < self.best:
            self.best = f
        return f


def run_ostrel(fun, bounds, rows, budget, seed, restarts):
    res = ostrel.minimize(fun, bounds, constraints=rows, maxfev=budget, maxiter=budget,
                          restarts=restarts, seed=seed + 1)
    return res.fun if res.x is not None else math.inf


def run_scipy(name, fun, bounds, rows, budget, seed):
    from scipy.optimize import LinearConstraint, differential_evolution, direct, dual_annealing
    counted = Counted(fun, rows, budget)
    try:
        if name == "differential_evolution":
            constraints = [LinearConstraint(counted.A, counted.lb, counted.ub)] if rows else ()
            differential_evolution(counted, bounds, constraints=constraints, seed=seed,
                                   maxiter=budget, polish=False)
        elif name == "dual_annealing":
            dual_annealing(counted, bounds, seed=seed, maxfun=budget)
        else:
            direct(counted, bounds, maxfun=budget)
    except (BudgetSpent, SystemError):  # direct's C loop hands the exception back as SystemError
        pass
    return counted.best


SOLVERS = ["ostrel", "ostrel restarts=1000", "differential_evolution", "dual_annealing", "direct"]


def one_run(task):
    solver, problem, budget, seed = task
    name, fun, bounds, rows, fstar = PROBLEMS[problem]
    if rows and solver in ("dual_annealing", "direct"):
        return task, None
    start = time.process_time()
    if solver.startswith("ostrel"):
        best = run_ostrel(fun, bounds, rows, budget, seed, 1000 if "restarts" in solver else 0)
    else:
        best = run_scipy(solver, fun, bounds, rows, budget, seed)
    return task, (best - fstar <= 1e-4 * max(1.0, abs(fstar)), time.process_time() - start)


# ---------------------------------------------------------------- overhead


def time_call(fun, n, calls, rows=None):
    x = np.linspace(-1, 1, n) if rows is None else np.tile(np.linspace(-1, 1, n), (rows, 1))
    start = time.perf_counter()
    for _ in range(calls):
        fun(x)
    return (time.perf_counter() - start) / calls


def squares(X):
    return np.einsum("ij,ij->i", X, X)


def time_run(fun, n, vectorized, budget):
    start = time.perf_counter()
    res = ostrel.minimize(fun, box(n, -5, 5), maxfev=budget, maxiter=10 * budget, tol=1e-300,
                          seed=3, vectorized=vectorized)
    return (time.perf_counter() - start) / res.nfev, res.nfev


def overhead_rows(budget=20000, repetitions=5):
    rows = []
    for n in (2, 10, 50):
        call = statistics.median(time_call(sphere, n, budget) for _ in range(repetitions))
        blocks = statistics.median(time_call(squares, n, budget // 42, 42)
                                   for _ in range(repetitions)) / 42
        point = statistics.median(time_run(sphere, n, False, budget)[0] for _ in range(repetitions))
        vect = statistics.median(time_run(squares, n, True, budget)[0]
                                 for _ in range(repetitions))
        rows.append((n, call * 1e6, point * 1e6, (point - call) * 1e6, blocks * 1e6, vect * 1e6,
                     (vect - blocks) * 1e6))
    return rows


# ---------------------------------------------------------------- report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seeds", type=int, default=10)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "results"))
    args = parser.parse_args()

    overhead = overhead_rows()
    budgets = (2000, 20000)
    tasks = [(s, p, b, seed) for s in SOLVERS for p in range(len(PROBLEMS)) for b in budgets
             for seed in range(args.seeds)]
    with multiprocessing.Pool(args.jobs) as pool:
        results = dict(pool.map(one_run, tasks, chunksize=4))

    lines = ["# The Python module beside SciPy", "",
             "`bench/run_python.sh` (bench/python_bench.py explains the method). "
             f"{args.seeds} seeds per problem and budget.", "",
             "## Own cost per evaluation above the Python call (microseconds)", "",
             "The goal: at most 2 us above the call itself at n = 10.", "",
             "| n | call of fun(x) | run, per evaluation | above the call | vectorized call, per point "
             "| vectorized run, per evaluation | above the call |",
             "| --- | --- | --- | --- | --- | --- | --- |"]
    for n, call, point, over, blocks, vect, vover in overhead:
        lines.append(f"| {n} | {call:.2f} | {point:.2f} | **{over:.2f}** | {blocks:.3f} | {vect:.3f} "
                     f"| {vover:.3f} |")
    lines += ["", "## Solved runs (%)", "",
              "ostrel with its defaults stops when the swarm and the poll step come to rest, "
              "mostly long before 2,000 evaluations, so a larger budget changes little; "
              "`restarts` spends it on new swarms. dual_annealing and direct take no linear "
              "rows (—); DE takes them as a LinearConstraint, and its answer is its best "
              "point that keeps them.", "",
              "| problem | budget | " + " | ".join(SOLVERS) + " |",
              "| --- | --- | " + " | ".join("---" for _ in SOLVERS) + " |"]
    totals = {(s, b): [0, 0] for s in SOLVERS for b in budgets}
    for p, (name, *_rest) in enumerate(PROBLEMS):
        for b in budgets:
            cells = []
            for s in SOLVERS:
                outcomes = [results[(s, p, b, seed)] for seed in range(args.seeds)]
                if outcomes[0] is None:
                    cells.append("—")
                    continue
                solved = sum(o[0] for o in outcomes)
                totals[(s, b)][0] += solved
                totals[(s, b)][1] += len(outcomes)
                cells.append(f"{100 * solved // len(outcomes)}")
            lines.append(f"| {name} | {b} | " + " | ".join(cells) + " |")
    lines += ["", "| all problems a solver takes | budget | " + " | ".join(SOLVERS) + " |",
              "| --- | --- | " + " | ".join("---" for _ in SOLVERS) + " |"]
    data = []
    for b in budgets:
        shares = [100.0 * totals[(s, b)][0] / max(1, totals[(s, b)][1]) for s in SOLVERS]
        lines.append(f"| | {b} | " + " | ".join(f"{v:.0f}" for v in shares) + " |")
        data.append((b, shares))
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "python.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(args.out, "python.dat"), "w") as f:
        f.write("# solver " + " ".join(str(b) for b in budgets) + "\n")
        for i, s in enumerate(SOLVERS):
            f.write('"%s" %s\n' % (s.replace("_", " "), " ".join(f"{d[1][i]:.1f}" for d in data)))
    plot(args.out)
    print("\n".join(lines))


def plot(out):
    script = f"""
set terminal pngcairo size 900,500 noenhanced
set output '{out}/python.png'
set title 'Solved runs of the problems each solver takes, Python functions'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set ylabel 'solved runs (%)'
set yrange [0:100]
set key outside bottom center horizontal
set xtics rotate by -20
plot '{out}/python.dat' using 2:xtic(1) title '2,000 evaluations', '' using 3 title '20,000 evaluations'
"""
    try:
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        print("no picture:", e)


if __name__ == "__main__":
    main()
