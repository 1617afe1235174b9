#include "ellipsoid/inscribed_ellipsoid.h"
