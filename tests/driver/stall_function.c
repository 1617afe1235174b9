/* An imported function for the end-to-end tests, loaded by `ostrel` through
 * ASL (AMPLFUNC names this library): stall(x) returns x, except that the
 * call numbered OSTREL_STALL_AT (from 1) never returns. It writes "stalled"
 * to standard output and waits; each handled signal that wakes it is
 * reported with "woken" before it waits again. So a run can be held inside
 * an objective evaluation for as long as a test needs. With
 * OSTREL_STALL_IN_WORKER set, only a process forked after the library was
 * loaded (an evaluation worker) stalls, at its own call of that number: a
 * worker that never answers while the run goes on. With OSTREL_SLOW_US
 * every call takes that many microseconds instead: a run then lasts at
 * least as many evaluations as it needs to converge, times that.
 *
 * With OSTREL_SPREAD_OWNER (a process id) and OSTREL_SPREAD_MARK (a path) it
 * tells which process evaluated a point: a call in any other process than the
 * owner creates the file at the path; a call in the owner waits until that
 * file exists, for some 5 s at the most. A block of points that is spread over
 * worker processes so returns as soon as a worker has taken a point; one
 * evaluated in the owner alone takes those seconds and leaves no file. */
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The library reads its environment itself, not through AMPL's exports. */
#define No_AE_redefs
#include "funcadd.h"

static void say(const char* text) {
  if (write(STDOUT_FILENO, text, strlen(text)) < 0) _exit(99);
}

static void mark_or_wait_for_a_mark(const char* owner, const char* mark) {
  if (strtol(owner, NULL, 10) != (long)getpid()) {
    const int fd = open(mark, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0) close(fd);
    return;
  }
  for (int tries = 0; tries < 5000 && access(mark, F_OK) != 0; ++tries) usleep(1000);
}

static pid_t loader = 0;

static int may_stall_here(void) {
  return getenv("OSTREL_STALL_IN_WORKER") == NULL || getpid() != loader;
}

static real stall(arglist* al) {
  static long calls = 0;
  const char* at = getenv("OSTREL_STALL_AT");
  if (at != NULL && ++calls == strtol(at, NULL, 10) && may_stall_here()) {
    /* Signals are held while it speaks and taken only inside sigsuspend, so
     * none slips in between its words and its waiting. */
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &all, NULL);
    say("\nstalled\n");
    for (;;) {
      sigsuspend(&none);
      say("\nwoken\n");
    }
  }
  const char* owner = getenv("OSTREL_SPREAD_OWNER");
  const char* mark = getenv("OSTREL_SPREAD_MARK");
  if (owner != NULL && mark != NULL) mark_or_wait_for_a_mark(owner, mark);
  const char* slow = getenv("OSTREL_SLOW_US");
  if (slow != NULL) usleep((useconds_t)strtol(slow, NULL, 10));
  return al->ra[0];
}

void funcadd(AmplExports* ae) {
  loader = getpid();
  ae->Addfunc("stall", stall, FUNCADD_REAL_VALUED, 1, NULL, ae);
}
