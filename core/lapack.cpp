/*
 * Turns a negative LAPACK info into an exception: -4 from dgetrf reads "dgetrf rejected argument
 * 4".
 */
#include "core/lapack.h"

#include <stdexcept>
#include <string>

namespace ostrel::la {

void check_info(const char* routine, int info) {
  if (info >= 0) return;
  throw std::logic_error(std::string("Internal error: ") + routine + " rejected argument " +
                         std::to_string(-info));
}

}  // namespace ostrel::la
