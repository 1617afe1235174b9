#include "population/init_population.h"
namespace ostrel {
int init_population(int, int, int, Swarm&, const double*, const double*, const double*, const double*, int, const double*) { return 1; }
}
