/* An allocator for the fault tests, loaded into elemfit with LD_PRELOAD:
 * every malloc after the first FAIL_AFTER calls returns NULL, and stays
 * failing. Without FAIL_AFTER nothing fails.
 *
 * The window library is kept from loading: the run then goes on without a
 * window, as on a system without it. It is not elemfit's code, and it does
 * not survive a failing malloc itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

extern void *__libc_malloc(size_t);

static long calls, limit = -1;

void *malloc(size_t n) {
  if (limit < 0) {
    const char *e = getenv("FAIL_AFTER");
    limit = e ? atol(e) : 1L << 60;
  }
  return ++calls > limit ? NULL : __libc_malloc(n);
}

void *dlopen(const char *name, int flags) {
  static void *(*real)(const char *, int);
  if (name && strstr(name, "SDL")) return NULL;
  if (!real) real = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
  return real(name, flags);
}
