/* A stand-in for a kill at a chosen moment of a write, preloaded into zarvik-cli by the tests
 * (LD_PRELOAD). The environment chooses the moment:
 *
 *   ZARVIK_FAULT_CALL    rename, fsync or linkat: the call to act at
 *   ZARVIK_FAULT_COUNT   act at its N-th call in the process (default 1)
 *   ZARVIK_FAULT_WHEN    "before" the call is made, or "after" it returned (default)
 *   ZARVIK_FAULT_SIGNAL  the signal the process sends itself there (default 9, SIGKILL)
 *   ZARVIK_FAULT_ERRNO   instead of a signal, the call fails with this errno (28: ENOSPC, a
 *                        full disk) without being made; "before" only
 *   ZARVIK_FAULT_NO_TMPFILE  when set, open() with O_TMPFILE fails as on a file system
 *                        without unnamed files
 *
 * Counts are per process: a forked worker goes on from its parent's count. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int calls = 0;

static int Chosen(const char* name) {
    const char* call = getenv("ZARVIK_FAULT_CALL");
    return call != NULL && strcmp(call, name) == 0;
}

static void Strike(void) {
    const char* signal = getenv("ZARVIK_FAULT_SIGNAL");
    raise(signal != NULL ? atoi(signal) : SIGKILL);
}

/* Called around a chosen call: strikes at the configured count and moment. Returns the errno
 * the call is to fail with instead of being made, or 0. */
static int Around(const char* name, int after) {
    if (!Chosen(name)) return 0;
    const char* when = getenv("ZARVIK_FAULT_WHEN");
    const int wantAfter = when == NULL || strcmp(when, "before") != 0;
    if (wantAfter != after) return 0;
    const char* count = getenv("ZARVIK_FAULT_COUNT");
    if (++calls != (count != NULL ? atoi(count) : 1)) return 0;
    const char* error = getenv("ZARVIK_FAULT_ERRNO");
    if (error != NULL && !after) return atoi(error);
    Strike();
    return 0;
}

#define FAIL_BEFORE(name)                  \
    do {                                   \
        const int failure = Around(name, 0); \
        if (failure != 0) {                \
            errno = failure;               \
            return -1;                     \
        }                                  \
    } while (0)

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*) = NULL;
    if (real == NULL) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    FAIL_BEFORE("rename");
    const int result = real(from, to);
    Around("rename", 1);
    return result;
}

int fsync(int fd) {
    static int (*real)(int) = NULL;
    if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    FAIL_BEFORE("fsync");
    const int result = real(fd);
    Around("fsync", 1);
    return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static int (*real)(int, const char*, int, const char*, int) = NULL;
    if (real == NULL) real = (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    FAIL_BEFORE("linkat");
    const int result = real(fromDir, from, toDir, to, flags);
    Around("linkat", 1);
    return result;
}

static int OpenThrough(const char* symbol, const char* path, int flags, mode_t mode) {
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE && getenv("ZARVIK_FAULT_NO_TMPFILE") != NULL) {
        errno = EOPNOTSUPP;
        return -1;
    }
#endif
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    va_list args;
    va_start(args, flags);
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) mode = va_arg(args, mode_t);
    va_end(args);
    return OpenThrough("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    va_list args;
    va_start(args, flags);
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) mode = va_arg(args, mode_t);
    va_end(args);
    return OpenThrough("open64", path, flags, mode);
}
