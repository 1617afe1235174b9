#include "presolve/presolve.h"

#include <cstddef>

#include "core/records.h"
#include "presolve/parallel_rows.h"

namespace ostrel {
namespace {

std::size_t sz(int count) { return static_cast<std::size_t>(count); }

int crossed_bounds(const LinearModel& model) {
  for (int j = 0; j < model.n; ++j) {
    if (model.lb[j] > model.ub[j]) return j;
  }
  return -1;
}

void copy_model(const LinearModel& model, Presolve& p) {
  p.lb.assign(model.lb, model.lb + model.n);
  p.ub.assign(model.ub, model.ub + model.n);
  p.lo.assign(model.lo, model.lo + model.m);
  p.hi.assign(model.hi, model.hi + model.m);
  p.model = {model.n, p.lb.data(), p.ub.data(), model.m, model.A, p.lo.data(), p.hi.data()};
}

// A side without slack anywhere becomes both sides, once: a constraint whose
// other side the same round also found keeps the first.
void make_equality(const RowRef& side, Presolve& p, Buffer<char>& rows_done, Buffer<char>& vars_done) {
  const bool lower = side.side == RowRef::Side::lower;
  const std::size_t k = sz(side.index);
  if (side.origin == RowRef::Origin::constraint) {
    if (rows_done[k]) return;
    rows_done[k] = 1;
    if (lower) {
      p.hi[k] = p.lo[k];
    } else {
      p.lo[k] = p.hi[k];
    }
  } else {
    if (vars_done[k]) return;
    vars_done[k] = 1;
    if (lower) {
      p.ub[k] = p.lb[k];
    } else {
      p.lb[k] = p.ub[k];
    }
  }
  p.implicit.push_back(side);
}

void make_equalities(const Buffer<RowRef>& tight, Presolve& p) {
  Buffer<char> rows_done(sz(p.model.m), 0), vars_done(sz(p.model.n), 0);
  for (const RowRef& side : tight) make_equality(side, p, rows_done, vars_done);
}

PresolveStatus status_of(const Reduction& red) {
  switch (red.status) {
    case ReductionStatus::infeasible: return PresolveStatus::infeasible;
    case ReductionStatus::single_point: return PresolveStatus::single_point;
    case ReductionStatus::stopped: return PresolveStatus::stopped;
    case ReductionStatus::reduced: break;
  }
  return PresolveStatus::reduced;
}

// The sides and implicit equalities that are certain (stated, or from rows
// that are multiples of one another).
struct Certain {
  Buffer<double> lo, hi;
  Buffer<RowRef> implicit;
};

// The model with the certain equalities, reduced when it has any: what the
// run does when the phase one shows nothing more.
void settle_as(const LinearModel& model, const Certain& certain, const StopRequest& stop,
               ReductionRule rule, Presolve& p) {
  copy_model(model, p);
  p.lo = certain.lo;
  p.hi = certain.hi;
  p.model.lo = p.lo.data();
  p.model.hi = p.hi.data();
  p.implicit = certain.implicit;
  p.status = PresolveStatus::unchanged;
  p.has_reduction = false;
  if (!needs_reduction(p.model)) return;
  p.reduction = reduce(p.model, stop, rule);
  p.has_reduction = true;
  p.status = status_of(p.reduction);
}

enum class Round { settled, again, undecided };

// One round on the current model. The first round found the polytope flat,
// not empty, before any later one: a later round that finds no point has
// taken a side with slack for an equality, and decides nothing.
Round settle(Presolve& p, int round, const StopRequest& stop, ReductionRule rule) {
  const bool reduced = needs_reduction(p.model);
  p.has_reduction = reduced;
  if (reduced) {
    p.reduction = reduce(p.model, stop, rule);
    if (p.reduction.status == ReductionStatus::stopped) {
      p.status = PresolveStatus::stopped;
      return Round::settled;
    }
    if (p.reduction.status == ReductionStatus::infeasible) {
      p.status = PresolveStatus::infeasible;
      return round == 0 ? Round::settled : Round::undecided;
    }
    if (p.reduction.status == ReductionStatus::single_point) {
      p.status = PresolveStatus::single_point;
      return Round::settled;
    }
  }
  const PhaseOne one = phase_one(reduced ? sides_of_reduction(p.reduction) : sides_of_model(p.model), stop);
  switch (one.verdict) {
    case Verdict::interior:
      p.status = reduced ? PresolveStatus::reduced : PresolveStatus::unchanged;
      return Round::settled;
    case Verdict::stopped:
      p.status = PresolveStatus::stopped;
      return Round::settled;
    case Verdict::infeasible:
      if (round > 0) return Round::undecided;
      p.status = PresolveStatus::infeasible;
      p.taking_part = one.tight;
      p.miss = one.miss;
      p.with_equalities = reduced;
      return Round::settled;
    case Verdict::flat:
      make_equalities(one.tight, p);
      return Round::again;
  }
  return Round::undecided;
}

}  // namespace

Presolve presolve(const LinearModel& model, const StopRequest& stop, ReductionRule rule) {
  Presolve p;
  copy_model(model, p);
  p.crossed = crossed_bounds(model);
  if (p.crossed >= 0) {
    p.status = PresolveStatus::infeasible;
    return p;
  }
  if (model.m == 0) return p;  // a box alone
  // Rows that are multiples of one another need no linear program; the
  // Chebyshev point between two that cannot both hold misses each by half
  // their gap.
  const ParallelRows parallel = parallel_rows(model);
  if (!parallel.contradiction.empty()) {
    p.status = PresolveStatus::infeasible;
    p.taking_part = parallel.contradiction;
    p.miss = -0.5 * parallel.gap;
    return p;
  }
  make_equalities(parallel.equal, p);
  const Certain certain{p.lo, p.hi, p.implicit};
  for (int round = 0; round < kImplicitRounds; ++round) {
    const Round r = settle(p, round, stop, rule);
    if (r == Round::settled) return p;
    if (r == Round::undecided) break;
  }
  settle_as(model, certain, stop, rule, p);
  return p;
}

}  // namespace ostrel
