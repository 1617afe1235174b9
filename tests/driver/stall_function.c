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
 * least as many evaluations as it needs to converge, times that. */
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
  const char* slow = getenv("OSTREL_SLOW_US");
  if (slow != NULL) usleep((useconds_t)strtol(slow, NULL, 10));
  return al->ra[0];
}

void funcadd(AmplExports* ae) {
  loader = getpid();
  ae->Addfunc("stall", stall, FUNCADD_REAL_VALUED, 1, NULL, ae);
}
