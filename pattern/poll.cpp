#include "pattern/poll.h"
namespace ostrel {
void poll_leader(int, int, int, ObjectiveFn, const double*, const double*, const double*, const double*, RememberedDirection&) {}
}
