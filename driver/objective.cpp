#include "driver/objective.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/barrier.h"
#include "driver/linear_rows.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {

namespace {

// What the floating-point trap reaches, and nothing else: the problem it
// reports on, where an evaluation in progress lands, and a signal sent by
// another process while no evaluation ran.
ASL* trapped_problem = nullptr;
sigjmp_buf* fpe_landing = nullptr;
volatile std::sig_atomic_t fpe_pending = 0;

void unblock_fpe() {
  sigset_t fpe;
  sigemptyset(&fpe);
  sigaddset(&fpe, SIGFPE);
  sigprocmask(SIG_UNBLOCK, &fpe, nullptr);
}

void say_floating_point_error() {
  Printf("\nFloating point error.\n");
  std::fflush(stdout);
}

}  // namespace

namespace {

// The violation of the kept rows at x, after objval: ASL reuses what the
// objective's evaluation computed at the same point. A null `error` lets ASL
// report a failure and jump to err_jmp1; otherwise a failure sets it.
// With `bodies` the constraint values land there too.
Violation kept_rows_at(const ObjectiveBridge& bridge, double* x, fint* error,
                       double* bodies = nullptr) {
  ASL* asl = bridge.asl;
  Violation v;
  for (int i = 0; i < bridge.kept_rows; ++i) {
    const double value = conival(i, x, error);
    if (error != nullptr && *error != 0) return v;
    if (bodies != nullptr) bodies[i] = value;
    const double lo = LUrhs[2 * i], hi = LUrhs[2 * i + 1];
    const double excess = scaled_excess(value, lo, hi, bridge.feastol);
    v.h += excess * excess;
    const double miss = scaled_miss(value, lo, hi);
    if (!(miss <= v.largest)) {
      v.largest = miss;
      v.row = i;
    }
  }
  v.evaluated = true;
  return v;
}

// The value handed on: the objective's, ranked with the violation of the
// kept rows when there are any. With parts, value holds the point's parts
// (Objective::parts): the ranked value, the signed objective, the bodies.
bool finish(const ObjectiveBridge& bridge, double* x, double result, fint* error, double* value,
            bool parts) {
  const double f = bridge.sign * result;
  double ranked = f;
  if (bridge.kept_rows > 0) {
    const Violation v = kept_rows_at(bridge, x, error, parts ? value + kFirstBodyPart : nullptr);
    if (!v.evaluated) return false;
    ranked = ranked_value(ranked, v.h);
  }
  value[kRankedPart] = ranked;
  if (parts) value[kObjectivePart] = f;
  return true;
}

// Between the jumps and this frame run only ASL's C functions, so no
// destructor is skipped. Without `say_why` ASL is given an error flag, which
// makes it return from a failed evaluation without a word.
bool evaluate(const ObjectiveBridge& bridge, const double* point, double* value, bool say_why,
              bool parts) {
  ASL* asl = bridge.asl;
  // objval only reads the point; its parameter predates const.
  double* x = const_cast<double*>(point);
  if (fpe_pending != 0) {
    fpe_pending = 0;
    if (say_why) say_floating_point_error();
    return false;
  }
  Jmp_buf asl_failure;
  sigjmp_buf fpe;
  if (setjmp(asl_failure.jb) != 0) {
    err_jmp1 = nullptr;
    fpe_landing = nullptr;
    return false;
  }
  // The signal mask is not saved: that would cost a system call on every
  // point. The landing unblocks SIGFPE itself, which the handler's entry
  // blocked.
  if (sigsetjmp(fpe, 0) != 0) {
    err_jmp1 = nullptr;
    fpe_landing = nullptr;
    unblock_fpe();
    if (say_why) {
      report_where(asl);
      say_floating_point_error();
    }
    return false;
  }
  err_jmp1 = &asl_failure;
  fpe_landing = &fpe;
  fint error = 0;
  const double result = objval(0, x, say_why ? nullptr : &error);
  const bool done =
      error == 0 && finish(bridge, x, result, say_why ? nullptr : &error, value, parts);
  fpe_landing = nullptr;
  err_jmp1 = nullptr;
  return done;
}

// Counts a failure that said why; the last one to do so says that the
// others will not.
void note_message(FailureMessages& messages) {
  if (++messages.shown < kFailuresShown) return;
  Fprintf(Stderr, "Further failed evaluations are not reported one by one: the report counts them all\n");
}

}  // namespace

bool objective_at(const ObjectiveBridge& bridge, const double* point, double* value) {
  return evaluated_here(bridge, point, value, false);
}

bool parts_at(const ObjectiveBridge& bridge, const double* point, double* parts) {
  return evaluated_here(bridge, point, parts, true);
}

bool evaluated_here(const ObjectiveBridge& bridge, const double* point, double* value, bool parts) {
  const bool say_why = bridge.messages == nullptr || bridge.messages->shown < kFailuresShown;
  if (evaluate(bridge, point, value, say_why, parts)) return true;
  if (!say_why) return false;
  const std::string boundary = boundary_note(bridge.asl, point);
  if (!boundary.empty()) Fprintf(Stderr, "%s", boundary.c_str());
  if (bridge.messages != nullptr) note_message(*bridge.messages);
  return false;
}

// An error flag of 0 makes objval jump back out of a failed evaluation and
// set the flag, without a word.
bool objective_quietly(const ObjectiveBridge& bridge, const double* point, double* value) {
  return evaluated_quietly(bridge, point, value, false);
}

bool parts_quietly(const ObjectiveBridge& bridge, const double* point, double* parts) {
  return evaluated_quietly(bridge, point, parts, true);
}

bool evaluated_quietly(const ObjectiveBridge& bridge, const double* point, double* value,
                       bool parts) {
  ASL* asl = bridge.asl;
  fint error = 0;
  double* x = const_cast<double*>(point);
  const double result = objval(0, x, &error);
  return error == 0 && finish(bridge, x, result, &error, value, parts);
}

Violation violation_at(const ObjectiveBridge& bridge, const double* point) {
  fint error = 0;
  return kept_rows_at(bridge, const_cast<double*>(point), &error);
}

namespace {

// A signal raised by an evaluation lands in it. One sent by another process
// while the optimizer works between evaluations fails the next evaluation. A
// trap of the optimizer's own arithmetic cannot be resumed: it is reported and
// ends the process with status 1, through _exit so that nothing touches the
// interrupted state.
void on_fpe(int, siginfo_t* info, void*) {
  if (fpe_landing != nullptr) siglongjmp(*fpe_landing, 1);
  if (info != nullptr && info->si_code <= 0) {  // SI_USER, SI_QUEUE, ...: sent, not raised
    fpe_pending = 1;
    return;
  }
  report_where(trapped_problem);
  say_floating_point_error();
  _exit(1);
}

}  // namespace

// ASL's macros (objval, objtype) name the problem `asl`.
ObjectiveBridge bind_objective(ASL* asl) {
  trapped_problem = asl;
  return {asl, objtype[0] == 1 ? -1.0 : 1.0, std::make_shared<FailureMessages>()};
}

ObjectiveBridge keep_nonlinear_constraints(ObjectiveBridge bridge, double feastol) {
  ASL* asl = bridge.asl;
  bridge.kept_rows = nlc;
  bridge.feastol = feastol;
  return bridge;
}

int eval_objective(void* context, int n, int k, const double* points, double* values) {
  const ObjectiveBridge& bridge = *static_cast<const ObjectiveBridge*>(context);
  for (int p = 0; p < k; ++p) {
    if (!objective_at(bridge, points + static_cast<long>(p) * n, &values[p])) return p;
  }
  return k;
}

int eval_parts(void* context, int n, int k, const double* points, double* parts) {
  const ObjectiveBridge& bridge = *static_cast<const ObjectiveBridge*>(context);
  const std::size_t width = static_cast<std::size_t>(parts_width(bridge));
  for (int p = 0; p < k; ++p) {
    if (!parts_at(bridge, points + static_cast<long>(p) * n, parts + p * width)) return p;
  }
  return k;
}

int parts_width(const ObjectiveBridge& bridge) { return kFirstBodyPart + bridge.kept_rows; }

KeptSides kept_sides(const ObjectiveBridge& bridge) {
  ASL* asl = bridge.asl;
  KeptSides sides;
  for (int i = 0; i < bridge.kept_rows; ++i) {
    sides.lo.push_back(LUrhs[2 * i]);
    sides.hi.push_back(LUrhs[2 * i + 1]);
  }
  return sides;
}

Objective keeping(const ObjectiveBridge& bridge, const KeptSides& sides, Objective objective) {
  if (bridge.kept_rows == 0) {
    objective.parts = nullptr;
    return objective;
  }
  objective.kept = {bridge.kept_rows, sides.lo.data(), sides.hi.data(), bridge.feastol};
  return objective;
}

void arm_fpe_trap() {
  struct sigaction action {};
  action.sa_sigaction = on_fpe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGFPE, &action, nullptr);
}

}  // namespace ostrel
