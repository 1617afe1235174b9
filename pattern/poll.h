#pragma once
#include "core/constraints.h"
#include "core/evaluator.h"
#include "core/grid.h"
#include "core/records.h"
#include "pattern/cone.h"
#include "pattern/directions.h"
#include "pattern/row_screen.h"

namespace ostrel {

// What the poll step of one run keeps from one poll to the next: its
// direction lists, the last winner, and its storage (a poll runs in most
// iterations and its sizes only change with the cone, so it is grown, never
// shrunk).
struct PollState {
  DirectionList basis;              // the coordinate basis, built once per run
  DirectionList cone;               // the tangent cone of the latest poll; empty: none
  ConeMemo cone_memo;               // what the cone was built for
  RememberedDirection last_winner;  // the direction of the last successful poll
  Buffer<double> block;             // trial points waiting for the objective, a row each
  Buffer<double> values;            // the values of the feasible trial points, in list order
  Buffer<const PollDirection*> owners;  // the direction of each value
  Buffer<double> row_scratch;       // row values of the feasibility test
  Buffer<double> leader_slacks;     // b - A y of the leader's best
  RowScreen screen;                 // the rows of the trial points around the leader
  GridPlacement grid;               // places trial points on the grid of integer coordinates
  Buffer<double> winner_point;      // the winning trial point, formed again
  int evaluated = 0;  // values and owners from the latest poll (all directions at once;
                      // 0 after a poll one point at a time)
};

// One poll step around the best position of particle `leader`: tries
// y_L + delta*d for every direction d of the poll set (the cone when the rows
// give one, else the basis), moves the leader's best to the best strictly
// improving feasible trial point, and grows swarm.delta (the same direction
// won twice in a row), keeps it (a new winner) or shrinks it (no success).
// Counts the poll, and its success, in `stats`. A failed evaluation that ends
// the run, the time limit or an interrupt ends the poll early: what was
// evaluated before still counts.
void poll_leader(const Constraints& c, Evaluator& evaluator, const SolverOptions& o, int leader,
                 Swarm& swarm, PollState& state, RunStats& stats);

}  // namespace ostrel
