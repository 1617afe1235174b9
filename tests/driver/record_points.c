/* An imported function for the end-to-end tests, loaded by `ostrel` through
 * ASL (AMPLFUNC names this library): record(x1, ..., xk) returns 0 and
 * appends its arguments, as one line, to the file that OSTREL_RECORD names.
 * Added to an objective it leaves the problem as it is and lists every point
 * at which the objective was evaluated, in this process and in the worker
 * processes alike (each line goes in one write to a file opened for
 * appending, so that the lines of two processes never mix). */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define No_AE_redefs
#include "funcadd.h"

static real record(arglist* al) {
  const char* path = getenv("OSTREL_RECORD");
  if (path == NULL) return 0.0;
  char line[4096];
  int used = 0;
  for (int i = 0; i < al->n && used < (int)sizeof line - 32; ++i) {
    used += snprintf(line + used, sizeof line - used, i == 0 ? "%.17g" : " %.17g", al->ra[i]);
  }
  line[used++] = '\n';
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return 0.0;
  if (write(fd, line, (size_t)used) != used) _exit(98);
  close(fd);
  return 0.0;
}

void funcadd(AmplExports* ae) { ae->Addfunc("record", record, FUNCADD_REAL_VALUED, -1, NULL, ae); }
