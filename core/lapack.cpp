#include "core/lapack.h"

#include <cstdio>
#include <cstdlib>

namespace ostrel::la {

void check_info(const char* routine, int info) {
  if (info >= 0) return;
  std::printf("Internal error: %s rejected argument %d\nAborting\n", routine, -info);
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace ostrel::la
