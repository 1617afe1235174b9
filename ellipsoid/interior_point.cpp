#include "ellipsoid/interior_point.h"
