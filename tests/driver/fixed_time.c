/* Preloaded into `ostrel` by the end-to-end tests: time() answers the
 * calendar time in seconds named by OSTREL_FIXED_TIME, so that a run (whose
 * random source is seeded from the calendar time) can be repeated exactly.
 * Without the variable the real clock answers. */
#include <stdlib.h>
#include <time.h>

time_t time(time_t* out) {
  const char* fixed = getenv("OSTREL_FIXED_TIME");
  time_t now;
  if (fixed != NULL) {
    now = (time_t)strtoll(fixed, NULL, 10);
  } else {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    now = ts.tv_sec;
  }
  if (out != NULL) *out = now;
  return now;
}
