"""ostrel.minimize as a SciPy user meets it."""
import signal

import numpy as np
import pytest

import ostrel


def sphere(x):
    return float((x**2).sum())


def test_the_readme_call_finds_the_minimum_and_prints_its_fields():
    res = ostrel.minimize(lambda x: (x**2).sum(), [(-5, 5)] * 3, seed=1)
    assert res.success and res.status == 0
    assert res.x.shape == (3,) and res.fun < 1e-6
    assert res.fun == pytest.approx(sphere(res.x), abs=0)
    assert res.nfev > 0 and res.nit > 0 and isinstance(res.message, str)
    text = repr(res)
    for field in ("x", "fun", "nfev", "nit", "success", "status", "message"):
        assert field + ":" in text


def test_a_seed_repeats_the_run_and_vectorized_calls_give_the_same_one():
    first = ostrel.minimize(sphere, [(-5, 5)] * 4, seed=7)
    again = ostrel.minimize(sphere, [(-5, 5)] * 4, seed=7)
    shapes = []

    def block(X):
        shapes.append(X.shape)
        return (X**2).sum(axis=1)

    blocks = ostrel.minimize(block, [(-5, 5)] * 4, seed=7, vectorized=True)
    assert np.array_equal(first.x, again.x) and first.nfev == again.nfev
    assert np.array_equal(first.x, blocks.x) and first.nfev == blocks.nfev
    assert all(len(s) == 2 and s[1] == 4 for s in shapes)


def test_bounds_as_pairs_with_open_sides_or_as_scipy_bounds():
    scipy_optimize = pytest.importorskip("scipy.optimize")
    pairs = ostrel.minimize(sphere, [(-1, 2), (None, 3)], x0=[0.5, 0.5], seed=3)
    bounds = ostrel.minimize(sphere, scipy_optimize.Bounds([-1, -np.inf], [2, 3]), x0=[0.5, 0.5],
                             seed=3)
    assert np.array_equal(pairs.x, bounds.x)
    assert pairs.success


def shifted(x):
    return float((x[0] - 1) ** 2 + (x[1] - 2) ** 2 + x[2] ** 2)


def feasibility_log(points):
    def f(x):
        points.append(np.array(x))
        return shifted(x)
    return f


@pytest.mark.parametrize("form", ["scipy", "tuples", "dicts"])
def test_linear_constraints_hold_at_every_point(form):
    A = np.array([[1.0, 1.0, 1.0], [1.0, -1.0, 0.0]])
    lb, ub = np.array([2.0, -np.inf]), np.array([2.0, 0.0])  # x0 + x1 + x2 = 2, x0 <= x1
    if form == "scipy":
        scipy_optimize = pytest.importorskip("scipy.optimize")
        constraints = scipy_optimize.LinearConstraint(A, lb, ub)
    elif form == "tuples":
        constraints = [(A[0], 2.0, 2.0), (A[1], None, 0.0)]
    else:
        constraints = [{"A": A, "lb": lb, "ub": ub}]
    points = []
    res = ostrel.minimize(feasibility_log(points), [(-5, 5)] * 3, constraints=constraints, seed=4,
                          maxfev=3000)
    assert res.success, res.message
    P = np.array(points)
    eps = 1e-14  # a few ulps of sums of coordinates of magnitude 5
    assert np.all(np.abs(P.sum(axis=1) - 2.0) <= eps)
    assert np.all(P[:, 0] - P[:, 1] <= eps)
    assert np.all((P >= -5) & (P <= 5))
    assert res.x == pytest.approx([2 / 3, 5 / 3, -1 / 3], abs=1e-3)


def test_contradicting_equalities_are_infeasible():
    res = ostrel.minimize(sphere, [(-5, 5)] * 2, constraints=[([1, 0], 1, 1), ([2, 0], 3, 3)])
    assert res.status == 6 and not res.success and res.x is None
    assert "cannot hold" in res.message


class Boom(Exception):
    pass


def test_an_exception_ends_the_run_with_the_best_point_or_counts_as_infeasible():
    calls = [0]

    def late_failure(x):
        calls[0] += 1
        if calls[0] > 100:
            raise Boom("no value here")
        return sphere(x)

    res = ostrel.minimize(late_failure, [(-1, 1)] * 2, seed=2)
    assert res.status == 5 and not res.success
    assert res.message == "The objective raised Boom: no value here"
    assert isinstance(res.exception, Boom)
    assert res.nfev == 101 and res.fun == sphere(res.x)

    calls[0] = 0
    res = ostrel.minimize(late_failure, [(-1, 1)] * 2, seed=2, evalerrors=1, maxfev=300)
    assert res.success and res.nfev >= 300


@pytest.mark.parametrize("how", ["raise", "signal"])
def test_ctrl_c_keeps_the_best_point(how):
    calls = [0]

    def interrupted(x):
        calls[0] += 1
        if calls[0] == 200:
            if how == "raise":
                raise KeyboardInterrupt
            signal.raise_signal(signal.SIGINT)
        return sphere(x)

    res = ostrel.minimize(interrupted, [(-1, 1)] * 2, seed=2, maxfev=100000, maxiter=100000)
    assert res.status == 4 and not res.success
    assert res.message == "Interrupted (Ctrl-C): the best point so far"
    assert res.x is not None and res.fun == sphere(res.x)
    assert calls[0] < 300  # the pass in progress ends, and no other starts


def test_the_callback_sees_each_iteration_and_may_stop_the_run():
    seen = []

    def callback(intermediate_result):
        seen.append((intermediate_result.nit, intermediate_result.fun))
        if intermediate_result.nit == 5:
            return True
        return False

    res = ostrel.minimize(sphere, [(-1, 1)] * 2, seed=1, callback=callback)
    assert [nit for nit, _ in seen] == [0, 1, 2, 3, 4, 5]
    assert res.status == 4 and res.nit == 5

    def stop_iteration(intermediate_result):
        if intermediate_result.nit == 3:
            raise StopIteration
    res = ostrel.minimize(sphere, [(-1, 1)] * 2, seed=1, callback=stop_iteration)
    assert res.status == 4 and res.nit == 3


def test_workers_spread_blocks_and_keep_the_answer():
    here = ostrel.minimize(sphere, [(-5, 5)] * 3, seed=9)
    mapped = ostrel.minimize(sphere, [(-5, 5)] * 3, seed=9, workers=map)
    processes = ostrel.minimize(sphere, [(-5, 5)] * 3, seed=9, workers=2)
    assert np.array_equal(here.x, mapped.x) and here.nfev == mapped.nfev
    assert np.array_equal(here.x, processes.x)


def test_disp_prints_the_trace(capsys):
    ostrel.minimize(sphere, [(-1, 1)] * 2, seed=1, disp=True, maxiter=12)
    out = capsys.readouterr().out
    assert "Iter     Leader     Objective" in out
    assert "12 iterations\n" in out


def test_options_name_any_setting():
    res = ostrel.minimize(sphere, [(-1, 1)] * 2, seed=1, options={"maxit": 4})
    assert res.nit == 4 and res.status == 2


@pytest.mark.parametrize("call, error", [
    (lambda: ostrel.minimize(sphere, [(-1, 1)], seed=0), "seed must be a nonzero"),
    (lambda: ostrel.minimize(sphere, [(1, -1)]), "lies above its upper bound"),
    (lambda: ostrel.minimize(sphere, [(-1, 1)], options={"maxfev": 3}), "There is no setting maxfev"),
    (lambda: ostrel.minimize(sphere, [(-1, 1)], popsize=0), "size=0 is out of range"),
    (lambda: ostrel.minimize(sphere, [(-1, 1)], x0=[1, 2]), "x0 needs one value per variable"),
    (lambda: ostrel.minimize(sphere, [(-1, 1)] * 2, constraints=[([1, 1, 1], 0, 1)]), "3 columns"),
    (lambda: ostrel.minimize(sphere, [(-1, 1)], vectorized=True, workers=2), "exclude each other"),
])
def test_bad_input_raises_a_value_error(call, error):
    with pytest.raises(ValueError, match=error):
        call()


def test_nonlinear_constraints_are_refused():
    scipy_optimize = pytest.importorskip("scipy.optimize")
    with pytest.raises(TypeError, match="only linear constraints"):
        ostrel.minimize(sphere, [(-1, 1)] * 2,
                        constraints=scipy_optimize.NonlinearConstraint(lambda x: x[0], 0, 1))
