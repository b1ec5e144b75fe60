// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded with LD_PRELOAD into save_probe, and into the tests that save in
// their own process: fails one chosen system call of a save, so that every
// step's error handling is exercised for real, with nothing of the kind in
// the program itself.
//
// "call:n:how" picks the n-th call (counted from arming) of one kind: open,
// read, write, fdatasync, fsync, close, rename, link, dirsync (an fsync of a
// folder), readback (a read of a file after a rename: the save reading
// back what it wrote), flistxattr or fgetxattr (listing or reading a file's
// extended attributes, its ACL among them). how is eio or enospc (the call fails once with that
// error), lost (the call fails with EIO and, for a flush or a close of a file
// written through that descriptor, the bytes written vanish: the file is cut
// to nothing, as a failed flush on a network file system can leave it; a
// descriptor that wrote nothing has nothing to lose) or short (a write
// writes half its bytes, and the next write fails with ENOSPC: a disk that
// fills up). Reads and writes count only on regular files, so that a
// window's own pipes and sockets never do. save_probe arms it from
// KUKU_FAULT with kuku_fault_arm(); a test in its own process calls
// kuku_fault_set(fault).
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

char g_call[16];
long g_nth = 0;
int g_err = 0;
bool g_lost = false;
bool g_armed = false;
bool g_fired = false;
bool g_short = false;
bool g_fail_next_write = false;
bool g_renamed = false;
long g_count = 0;
bool g_written[4096]; // descriptors that have written, by number

template <class F> F real(const char* name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

// True when this call is the one to fail; errno is then set.
bool hit(const char* call)
{
    if (!g_armed || g_fired || std::strcmp(call, g_call) != 0)
        return false;
    if (++g_count != g_nth)
        return false;
    g_fired = true;
    return true;
}

bool is_folder(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether an armed fault of this kind may concern fd at all.
bool counts(const char* call, int fd) { return g_armed && !g_fired && std::strcmp(call, g_call) == 0 && is_file(fd); }

int set_fault(const char* fault)
{
    char how[16] = {};
    if (std::sscanf(fault, "%15[a-z0-9]:%ld:%15[a-z]", g_call, &g_nth, how) != 3)
        return -1;
    g_lost = std::strcmp(how, "lost") == 0;
    g_short = std::strcmp(how, "short") == 0;
    g_err = std::strcmp(how, "enospc") == 0 ? ENOSPC : EIO;
    g_count = 0;
    g_fired = false;
    g_fail_next_write = false;
    g_renamed = false;
    g_armed = true;
    return 0;
}

bool written(int fd) { return fd >= 0 && fd < int(sizeof g_written) && g_written[fd]; }

void mark_written(int fd, bool yes)
{
    if (fd >= 0 && fd < int(sizeof g_written))
        g_written[fd] = yes;
}

// What a lost flush leaves: nothing of what was written.
void lose(int fd)
{
    if (!g_lost || !written(fd))
        return;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && !is_folder(fd))
        (void)::ftruncate(fd, 0);
}

int fail()
{
    errno = g_err;
    return -1;
}

int open_mode(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, int) : 0;
}

} // namespace

extern "C" {

void kuku_fault_arm()
{
    if (const char* fault = std::getenv("KUKU_FAULT"))
        (void)set_fault(fault);
}

// Arms fault ("call:n:how"); 0, or -1 when it is not of that form.
int kuku_fault_set(const char* fault) { return set_fault(fault); }

int kuku_fault_fired() { return g_fired ? 1 : 0; }

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = open_mode(flags, ap);
    va_end(ap);
    if (hit("open"))
        return fail();
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = open_mode(flags, ap);
    va_end(ap);
    if (hit("open"))
        return fail();
    return real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = open_mode(flags, ap);
    va_end(ap);
    if (hit("open"))
        return fail();
    return real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

ssize_t read(int fd, void* buf, size_t n)
{
    if ((counts("read", fd) && hit("read")) || (g_renamed && counts("readback", fd) && hit("readback")))
        return fail();
    return real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n)
{
    if (g_fail_next_write && is_file(fd)) {
        g_fail_next_write = false;
        errno = ENOSPC;
        return -1;
    }
    if (counts("write", fd) && hit("write")) {
        if (!g_short || n < 2)
            return fail();
        g_fail_next_write = true;
        mark_written(fd, true);
        return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n / 2);
    }
    const ssize_t w = real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
    if (w > 0)
        mark_written(fd, true);
    return w;
}

int fdatasync(int fd)
{
    if (hit("fdatasync")) {
        lose(fd);
        return fail();
    }
    return real<int (*)(int)>("fdatasync")(fd);
}

int fsync(int fd)
{
    if (hit(is_folder(fd) ? "dirsync" : "fsync")) {
        lose(fd);
        return fail();
    }
    return real<int (*)(int)>("fsync")(fd);
}

int close(int fd)
{
    if (hit("close")) {
        lose(fd);
        mark_written(fd, false);
        real<int (*)(int)>("close")(fd); // a failed close still closes (Linux)
        return fail();
    }
    mark_written(fd, false);
    return real<int (*)(int)>("close")(fd);
}

int rename(const char* from, const char* to)
{
    if (hit("rename"))
        return fail();
    const int r = real<int (*)(const char*, const char*)>("rename")(from, to);
    g_renamed = g_renamed || (g_armed && r == 0);
    return r;
}

int renameat(int a, const char* from, int b, const char* to)
{
    if (hit("rename"))
        return fail();
    const int r = real<int (*)(int, const char*, int, const char*)>("renameat")(a, from, b, to);
    g_renamed = g_renamed || (g_armed && r == 0);
    return r;
}

int renameat2(int a, const char* from, int b, const char* to, unsigned int flags)
{
    if (hit("rename"))
        return fail();
    const int r = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(a, from, b, to, flags);
    g_renamed = g_renamed || (g_armed && r == 0);
    return r;
}

int link(const char* from, const char* to)
{
    if (hit("link"))
        return fail();
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int a, const char* from, int b, const char* to, int flags)
{
    if (hit("link"))
        return fail();
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(a, from, b, to, flags);
}

ssize_t flistxattr(int fd, char* list, size_t size)
{
    if (hit("flistxattr"))
        return fail();
    return real<ssize_t (*)(int, char*, size_t)>("flistxattr")(fd, list, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size)
{
    if (hit("fgetxattr"))
        return fail();
    return real<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr")(fd, name, value, size);
}

} // extern "C"
