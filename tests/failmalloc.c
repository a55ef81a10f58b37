/* An allocator for the fault tests, loaded into elemfit with LD_PRELOAD.
 *
 * FAIL_AFTER=N: every malloc after the first N calls returns NULL, and stays
 * failing.
 *
 * FAIL_SWEEP=DIR: one run stands for the runs with FAIL_AFTER=0, 1, 2, ...
 * up to the first that meets no failure. Before each malloc, the N+1-th
 * call, the process forks. The child is the run with FAIL_AFTER=N from
 * there on: it fails this call and every later one, in a copy of the
 * working directory, DIR/S (S = N mod 2), with the console so far copied to
 * DIR/S.out and DIR/S.err. The parent waits for it, writes "N exit STATUS"
 * or "N signal NUMBER" as one line to descriptor FAIL_SWEEP_FD, and goes on
 * sound: it is the last run, which fails nothing. Whoever reads the lines
 * checks case N, empties DIR/S, removes DIR/S.out and DIR/S.err and then
 * writes one byte to descriptor FAIL_SWEEP_ACK; the parent forks run N+2
 * only after that byte, so the next case is made while the last one is
 * checked. (Two directories used in turn, not one per case: removing a
 * directory costs far more than the files in it on some file systems.)
 * Everything up to the fork is computed once, and the child has nothing to
 * load or compute again; this is what makes a sweep of thousands of runs
 * cheap.
 *
 * The child shares nothing with the parent that it could change: every
 * descriptor of a regular file or directory is opened again, at the same
 * offset and with the same flags, on the copy (files in the working
 * directory, and the working directory itself), on DIR/S.out and DIR/S.err
 * (standard output and standard error when they are files elsewhere), or on
 * the same file (other files, which must then be open for reading only).
 * Devices, pipes and sockets stay shared. Whatever cannot be copied so (a
 * subdirectory, a deleted file, a file elsewhere open for writing, both
 * console streams in one file) ends the child with status 125 and a line on
 * DIR/S.err. A child still running after 60 seconds gets SIGALRM. When the
 * reader is gone, the parent ends with status 125.
 *
 * Without FAIL_AFTER and FAIL_SWEEP nothing fails. The sweep's own work
 * makes no allocation: it uses system calls and fixed buffers only.
 *
 * The window library is kept from loading: the run then goes on without a
 * window, as on a system without it. It is not elemfit's code, and it does
 * not survive a failing malloc itself. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern void *__libc_malloc(size_t);

static long calls, limit = -1;
static const char *sweep_dir; /* FAIL_SWEEP, in the parent of a sweep only */
static int sweep_fd = -1, ack_fd = -1;
static long acked;  /* the cases 0 to acked - 1 are checked */
enum { SLOTS = 2 }; /* case directories used in turn */

/* ---- small helpers without allocation ---------------------------------- */

/* Appends s to the buffer b of size PATH_MAX at *len; 0 when it does not fit.
 */
static int add(char *b, size_t *len, const char *s) {
  size_t n = strlen(s);
  if (*len + n >= PATH_MAX) return 0;
  memcpy(b + *len, s, n + 1);
  *len += n;
  return 1;
}

static void decimal(char *b, long v) {
  char t[24];
  int i = 0;
  if (v < 0) {
    *b++ = '-';
    v = -v;
  }
  do t[i++] = (char)('0' + v % 10);
  while ((v /= 10) > 0);
  while (i > 0) *b++ = t[--i];
  *b = 0;
}

static int write_all(int fd, const char *s, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 0;
    s += w;
    n -= (size_t)w;
  }
  return 1;
}

static char case_path[PATH_MAX]; /* DIR/S */
static size_t case_len;

/* Ends the child: it could not be set apart from the parent. */
static void give_up(const char *what, const char *path) {
  char p[PATH_MAX];
  size_t len = case_len;
  int fd;
  memcpy(p, case_path, case_len + 1);
  fd = add(p, &len, ".err")
           ? open(p, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
           : -1;
  if (fd < 0) fd = 2;
  write_all(fd, "failmalloc: ", 12);
  write_all(fd, what, strlen(what));
  write_all(fd, ": ", 2);
  write_all(fd, path, strlen(path));
  write_all(fd, "\n", 1);
  _exit(125);
}

/* Copies the bytes of descriptor from (from its start) into descriptor to. */
static int copy_bytes(int from, int to) {
  static char buf[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(from, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) return 1;
    write_all(to, buf, (size_t)n);
    at += n;
  }
}

/* Copies the regular file or symbolic link name in directory from into
 * directory to, with its permission bits and times. */
static void copy_entry(int from, int to, const char *name) {
  struct stat st;
  int in, out;
  if (fstatat(from, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    give_up("cannot stat", name);
  if (S_ISLNK(st.st_mode)) {
    char target[PATH_MAX];
    ssize_t n = readlinkat(from, name, target, sizeof target - 1);
    if (n < 0) give_up("cannot read the link", name);
    target[n] = 0;
    if (symlinkat(target, to, name) != 0) give_up("cannot copy the link", name);
    return;
  }
  if (!S_ISREG(st.st_mode))
    give_up("not a regular file in the working directory", name);
  in = openat(from, name, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    /* Unreadable to this user (a read-only scenario): an empty file in its
     * place would change what the run sees. */
    give_up("cannot read", name);
  }
  out = openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0 || !copy_bytes(in, out)) give_up("cannot copy", name);
  fchmod(out, st.st_mode & 07777);
  {
    struct timespec t[2] = {st.st_atim, st.st_mtim};
    futimens(out, t);
  }
  close(in);
  close(out);
}

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

/* Reads the names in the open directory fd, but . and .., into names (at
 * most most of them); their count, or -1. */
static int list_dir(int fd, char names[][NAME_MAX + 1], int most) {
  static char buf[32768];
  int count = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) return n < 0 ? -1 : count;
    for (long at = 0; at < n;) {
      struct linux_dirent64 *d = (struct linux_dirent64 *)(buf + at);
      at += d->d_reclen;
      if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
      if (count == most) return -1;
      strncpy(names[count], d->d_name, NAME_MAX);
      names[count][NAME_MAX] = 0;
      count++;
    }
  }
}

/* Opens path like descriptor fd (its access mode and status flags, its
 * offset, its close-on-exec flag) and puts it in fd's place. */
static void reopen_as(int fd, const char *path, int create) {
  int fl = fcntl(fd, F_GETFL), fdfl = fcntl(fd, F_GETFD);
  off_t at = lseek(fd, 0, SEEK_CUR);
  int keep =
      O_ACCMODE | O_APPEND | O_NONBLOCK | O_DIRECTORY | O_PATH | O_LARGEFILE;
  int nfd = open(path, (fl & keep) | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
  if (nfd < 0) give_up("cannot open again", path);
  if (at > 0 && lseek(nfd, at, SEEK_SET) != at) give_up("cannot seek", path);
  if (dup3(nfd, fd, (fdfl & FD_CLOEXEC) ? O_CLOEXEC : 0) != fd)
    give_up("cannot take the place of", path);
  close(nfd);
}

/* Sets the child apart: the working directory copied to DIR/S, every
 * descriptor of a file or directory opened again, see above. */
static void set_apart(const char *sweep, long n) {
  static char cwd[PATH_MAX], names[256][NAME_MAX + 1];
  static int fds[256];
  char num[24], proc[64], target[PATH_MAX], p[PATH_MAX];
  size_t cwd_len, len;
  int here, there, count, i;

  decimal(num, n % SLOTS);
  case_len = 0;
  if (!add(case_path, &case_len, sweep) || !add(case_path, &case_len, "/") ||
      !add(case_path, &case_len, num))
    give_up("path too long", sweep);
  if (!getcwd(cwd, sizeof cwd)) give_up("no working directory", ".");
  cwd_len = strlen(cwd);

  if (mkdir(case_path, 0755) != 0 && errno != EEXIST)
    give_up("cannot make", case_path);
  here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  there = open(case_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || there < 0) give_up("cannot open", cwd);
  if (list_dir(there, names, 1) != 0) give_up("not empty", case_path);
  count = list_dir(here, names, 256);
  if (count < 0) give_up("cannot list", cwd);
  for (i = 0; i < count; i++) copy_entry(here, there, names[i]);
  close(here);
  close(there);

  /* The descriptors, listed first: opening again changes the list. */
  {
    int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) give_up("cannot list", "/proc/self/fd");
    count = list_dir(dir, names, 256);
    if (count < 0) give_up("cannot list", "/proc/self/fd");
    for (i = 0; i < count; i++) fds[i] = atoi(names[i]);
    for (i = 0; i < count; i++)
      if (fds[i] == dir) fds[i] = -1;
    close(dir);
  }
  for (i = 0; i < count; i++) {
    int fd = fds[i], fl;
    struct stat st;
    ssize_t k;
    if (fd < 0) continue;
    if (fd == sweep_fd || fd == ack_fd) {
      close(fd);
      continue;
    }
    if (fstat(fd, &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    memcpy(proc, "/proc/self/fd/", 15);
    decimal(proc + 14, fd);
    k = readlink(proc, target, sizeof target - 1);
    if (k < 0) give_up("cannot read", proc);
    target[k] = 0;
    if (st.st_nlink == 0) give_up("a deleted file is open", target);
    len = 0;
    if (strncmp(target, cwd, cwd_len) == 0 &&
        (target[cwd_len] == 0 || target[cwd_len] == '/')) {
      /* In the working directory, or the directory itself. */
      if (!add(p, &len, case_path) || !add(p, &len, target + cwd_len))
        give_up("path too long", target);
      if (target[cwd_len] == '/' && strchr(target + cwd_len + 1, '/'))
        give_up("a file below the working directory is open", target);
      reopen_as(fd, p, 0);
      continue;
    }
    fl = fcntl(fd, F_GETFL);
    if (S_ISREG(st.st_mode) && (fd == 1 || fd == 2)) {
      int in, out;
      struct stat other;
      if (fstat(3 - fd, &other) == 0 && other.st_dev == st.st_dev &&
          other.st_ino == st.st_ino)
        give_up("standard output and standard error go to one file", target);
      if (!add(p, &len, case_path) || !add(p, &len, fd == 1 ? ".out" : ".err"))
        give_up("path too long", case_path);
      in = open(target, O_RDONLY | O_CLOEXEC);
      out = open(p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (in < 0 || out < 0 || !copy_bytes(in, out))
        give_up("cannot copy the console to", p);
      close(in);
      close(out);
      reopen_as(fd, p, 0);
      continue;
    }
    if ((fl & O_ACCMODE) != O_RDONLY)
      give_up("a file elsewhere is open for writing", target);
    reopen_as(fd, target, 0);
  }
  if (chdir(case_path) != 0) give_up("cannot enter", case_path);
}

/* Forks the run that fails from this call on, waits for it and reports how
 * it ended. */
static void fork_failing_run(void) {
  long n = calls;
  char line[80];
  size_t len;
  int st = 0;
  pid_t pid;
  /* Case n - SLOTS, made in the same directory, must have been checked. */
  while (acked < n - SLOTS + 1) {
    char c;
    ssize_t k = read(ack_fd, &c, 1);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) _exit(125); /* nobody checks the cases: the sweep is over */
    acked++;
  }
  pid = fork();
  if (pid == 0) {
    const char *sweep = sweep_dir;
    sweep_dir = NULL;
    limit = n;
    set_apart(sweep, n);
    alarm(60);
    return;
  }
  if (pid < 0) {
    write_all(sweep_fd, "fork failed\n", 12);
    _exit(125);
  }
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  decimal(line, n);
  len = strlen(line);
  memcpy(line + len, WIFEXITED(st) ? " exit " : " signal ",
         WIFEXITED(st) ? 6 : 8);
  len += WIFEXITED(st) ? 6 : 8;
  decimal(line + len, WIFEXITED(st) ? WEXITSTATUS(st) : WTERMSIG(st));
  len = strlen(line);
  line[len++] = '\n';
  if (!write_all(sweep_fd, line, len)) _exit(125);
}

static void start(void) {
  const char *e = getenv("FAIL_AFTER"), *s = getenv("FAIL_SWEEP");
  const char *f = getenv("FAIL_SWEEP_FD"), *a = getenv("FAIL_SWEEP_ACK");
  limit = e ? atol(e) : 1L << 60;
  if (s && *s && f && *f && a && *a) {
    sweep_dir = s;
    sweep_fd = atoi(f);
    ack_fd = atoi(a);
  }
}

void *malloc(size_t n) {
  if (limit < 0) start();
  if (sweep_dir) fork_failing_run();
  return ++calls > limit ? NULL : __libc_malloc(n);
}

void *dlopen(const char *name, int flags) {
  static void *(*real)(const char *, int);
  if (name && strstr(name, "SDL")) return NULL;
  if (!real) real = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
  return real(name, flags);
}
