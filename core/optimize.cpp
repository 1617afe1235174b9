#include "core/optimize.h"
namespace ostrel {
ExitCode optimize(int, ObjectiveFn, const double*, const double*, int, const double*, const double*,
                  std::vector<double>&, double*, const double*) { return ExitCode::abnormal; }
}
