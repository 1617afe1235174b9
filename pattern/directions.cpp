#include "pattern/directions.h"

#include <cstdio>

#include "core/records.h"

namespace ostrel {

DirectionList basis_list;
DirectionList cone_list;
const DirectionList* poll_list = nullptr;

namespace {
PollDirection unit_direction(int n, int axis, double sign) {
  PollDirection d{Buffer<double>(static_cast<std::size_t>(n), 0.0)};
  d.dir[axis] = sign;
  return d;
}
}  // namespace

void setup_directions(int n) {
  build_basis(n);
  cone_list.clear();
  poll_list = nullptr;
}

void release_directions() {
  free_basis();
  free_cone();
  poll_list = nullptr;
}

void build_basis(int n) {
  if (!basis_list.empty()) return;
  if (options.pollbasis != 0) {
    std::printf("\n Poll basis order not defined\n");
    std::printf("\n Using I -I order\n");
  }
  // Built back to front so that the list reads e_1..e_n, -e_1..-e_n.
  for (int i = n - 1; i >= 0; --i) basis_list.push_front(unit_direction(n, i, -1.0));
  for (int i = n - 1; i >= 0; --i) basis_list.push_front(unit_direction(n, i, 1.0));
}

void free_basis() { basis_list.clear(); }

void free_cone() { cone_list.clear(); }

void add_cone_direction(int n, const double* v) {
  if (v == nullptr) return;
  PollDirection plus{Buffer<double>(v, v + n)};
  PollDirection minus{Buffer<double>(static_cast<std::size_t>(n))};
  for (int i = 0; i < n; ++i) minus.dir[i] = -v[i];
  cone_list.push_front(std::move(minus));
  cone_list.push_front(std::move(plus));
}

}  // namespace ostrel
