/* Preloaded into `ostrel` by a test: the process kills itself where it puts
 * its finished solution file into place, just before the rename when
 * OSTREL_KILL_AT is "before_rename", just after it when "after_rename", as a
 * kill that lands at that moment would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

static void kill_at(const char* moment) {
  const char* at = getenv("OSTREL_KILL_AT");
  if (at != NULL && strcmp(at, moment) == 0) raise(SIGKILL);
}

int rename(const char* from, const char* to) {
  int (*real)(const char*, const char*);
  /* POSIX's way of turning dlsym's object pointer into a function pointer. */
  *(void**)&real = dlsym(RTLD_NEXT, "rename");
  const int into_place = strstr(from, ".partial-") != NULL;
  if (into_place) kill_at("before_rename");
  const int result = real(from, to);
  if (into_place) kill_at("after_rename");
  return result;
}
