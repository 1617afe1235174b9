#include "pattern/directions.h"


namespace ostrel {
namespace {
PollDirection unit_direction(int axis, double sign) {
  return PollDirection{{}, axis, sign, {}, 0.0};
}

bool coordinate(const PollDirection& d) { return d.axis >= 0; }
}  // namespace

DirectionList coordinate_basis(int n, int pollbasis, const Messages& messages) {
  if (pollbasis != 0) {
    messages.say("\n Poll basis order not defined\n");
    messages.say("\n Using I -I order\n");
  }
  DirectionList basis;
  // Built back to front so that the list reads e_1..e_n, -e_1..-e_n.
  for (int i = n - 1; i >= 0; --i) basis.push_front(unit_direction(i, -1.0));
  for (int i = n - 1; i >= 0; --i) basis.push_front(unit_direction(i, 1.0));
  return basis;
}

void add_direction_pair(int n, const double* v, DirectionList& list) {
  if (v == nullptr) return;
  PollDirection plus{Buffer<double>(v, v + n), -1, 0.0, {}, 0.0};
  PollDirection minus{Buffer<double>(static_cast<std::size_t>(n)), -1, 0.0, {}, 0.0};
  for (int i = 0; i < n; ++i) minus.dir[i] = -v[i];
  list.push_front(std::move(minus));
  list.push_front(std::move(plus));
}

void components(int n, const PollDirection& d, Buffer<double>& out) {
  if (!coordinate(d)) {
    out = d.dir;
    return;
  }
  out.assign(static_cast<std::size_t>(n), 0.0);
  out[d.axis] = d.sign;
}

bool same_direction(int n, const RememberedDirection& last, const PollDirection& d) {
  if (!coordinate(d)) return last == d.dir;
  if (last.size() != static_cast<std::size_t>(n)) return false;
  for (int i = 0; i < n; ++i) {
    if (!(last[i] == (i == d.axis ? d.sign : 0.0))) return false;
  }
  return true;
}

// A coordinate direction's zero components all give the same product
// 0 * delta, so it is formed once and each sum is the dense list's, -0, an
// infinite or NaN delta and NaN coordinates of y included. (Which of two NaNs
// a sum hands on is the compiler's choice, in the dense sums as here.)
void trial_point(int n, const double* y, const PollDirection& d, double delta, double* t) {
  if (!coordinate(d)) {
    for (int i = 0; i < n; ++i) t[i] = d.dir[i] * delta + y[i];
    return;
  }
  const double along = d.sign * delta + y[d.axis];
  const double still = 0.0 * delta;
  for (int i = 0; i < n; ++i) t[i] = still + y[i];
  t[d.axis] = along;
}

}  // namespace ostrel
