// Loaded into a program under test with LD_PRELOAD, to make faults happen
// at an exact point rather than by timing:
//   BINLIST_SHIM_SIGNAL=NAME:N  its N-th write to a file other than the
//                               console first sends the process signal
//                               NAME (INT, TERM, HUP, QUIT, USR1, ...,
//                               RTMIN, RTMAX)
//   BINLIST_SHIM_SIGNAL=NAME:create
//                               the signal comes right after the open of
//                               the output for writing returns
//   BINLIST_SHIM_SIGNAL_AGAIN=NAME
//                               a second signal, sent as the program begins
//                               to discard its output once the first has
//                               come (its first ftruncate or unlinkat after
//                               it)
//   BINLIST_SHIM_READ_FAILS=N   its N-th read from a file other than the
//                               console fails
//   BINLIST_SHIM_NO_FALLOCATE=1 the file system cannot reserve space
//   BINLIST_SHIM_NO_READER=1    its first open of a FIFO for writing without
//                               waiting fails with ENXIO, as where no one
//                               reads it yet, even where a reader is there
//   BINLIST_SHIM_FAILS=CALL:N[,CALL:N...]
//                               its N-th call of CALL fails with EIO, for
//                               up to 4 calls; CALL is one of stat, fstat,
//                               fcntl, ioctl, fopencookie, fdopen, dup3,
//                               dup2, ftruncate
//   BINLIST_SHIM_CUT=N          its N-th write to a file other than the
//                               console first cuts that file to nothing,
//                               as another program would
//   BINLIST_SHIM_RENAME=FROM:TO:N
//                               its N-th write to a file other than the
//                               console first renames FROM to TO (before
//                               a signal at that write)
//   BINLIST_SHIM_SLOW_WRITE=MS  each write to a file other than the console
//                               takes MS milliseconds longer
//   BINLIST_SHIM_SLOW_SIGACTION=MS
//                               each sigaction call takes MS milliseconds
//                               longer
// The signal is set to its default action at load, as an interactive
// shell leaves it.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

int signal_number = 0, again_number = 0;
bool signal_at_create = false, signal_sent = false;
// The calls that fail: each call's name, at which of its calls, and how
// many of them have been made.
struct Failing {
    char call[16];
    long at;
    long calls;
};
Failing failing[4];
long signal_at = 0, read_fails_at = 0, cut_at = 0, rename_at = 0, slow_sigaction_ms = 0,
     slow_write_ms = 0;
long writes = 0, reads = 0;
bool no_reader = false;
char rename_from[256], rename_to[256];

bool Console(int fd)
{
    return fd <= STDERR_FILENO;
}

// The signal named by the n characters at s, or 0.
int SignalNamed(const char* s, std::size_t n)
{
    for (const auto& [name, number] :
         {std::pair{"INT", SIGINT}, std::pair{"TERM", SIGTERM}, std::pair{"HUP", SIGHUP},
          std::pair{"QUIT", SIGQUIT}, std::pair{"USR1", SIGUSR1}, std::pair{"USR2", SIGUSR2},
          std::pair{"ALRM", SIGALRM}, std::pair{"VTALRM", SIGVTALRM}, std::pair{"PROF", SIGPROF},
          std::pair{"XCPU", SIGXCPU}, std::pair{"IO", SIGIO}, std::pair{"PWR", SIGPWR},
          std::pair{"STKFLT", SIGSTKFLT}, std::pair{"RTMIN", SIGRTMIN},
          std::pair{"RTMAX", SIGRTMAX}})
        if (std::strlen(name) == n && std::strncmp(s, name, n) == 0)
            return number;
    return 0;
}

__attribute__((constructor)) void Load()
{
    if (const char* s = std::getenv("BINLIST_SHIM_SIGNAL")) {
        const char* colon = std::strchr(s, ':');
        if (colon != nullptr) {
            signal_number = SignalNamed(s, static_cast<std::size_t>(colon - s));
            signal_at_create = std::strcmp(colon + 1, "create") == 0;
            signal_at = std::atol(colon + 1);
        }
        if (signal_number != 0)
            signal(signal_number, SIG_DFL);
    }
    if (const char* s = std::getenv("BINLIST_SHIM_SIGNAL_AGAIN")) {
        again_number = SignalNamed(s, std::strlen(s));
        if (again_number != 0)
            signal(again_number, SIG_DFL);
    }
    if (const char* s = std::getenv("BINLIST_SHIM_CUT"))
        cut_at = std::atol(s);
    if (const char* s = std::getenv("BINLIST_SHIM_SLOW_WRITE"))
        slow_write_ms = std::atol(s);
    if (const char* s = std::getenv("BINLIST_SHIM_SLOW_SIGACTION"))
        slow_sigaction_ms = std::atol(s);
    if (const char* s = std::getenv("BINLIST_SHIM_RENAME")) {
        const char* colon = std::strchr(s, ':');
        const char* last = std::strrchr(s, ':');
        const std::size_t n = colon != nullptr ? static_cast<std::size_t>(colon - s) : 0;
        const std::size_t m = colon != last ? static_cast<std::size_t>(last - colon - 1) : 0;
        if (n > 0 && n < sizeof rename_from && m > 0 && m < sizeof rename_to) {
            std::memcpy(rename_from, s, n);
            std::memcpy(rename_to, colon + 1, m);
            rename_at = std::atol(last + 1);
        }
    }
    no_reader = std::getenv("BINLIST_SHIM_NO_READER") != nullptr;
    if (const char* s = std::getenv("BINLIST_SHIM_READ_FAILS"))
        read_fails_at = std::atol(s);
    if (const char* s = std::getenv("BINLIST_SHIM_FAILS")) {
        for (Failing& f : failing) {
            const char* colon = std::strchr(s, ':');
            const std::size_t n = colon != nullptr ? static_cast<std::size_t>(colon - s) : 0;
            if (n == 0 || n >= sizeof f.call)
                break;
            std::memcpy(f.call, s, n);
            f.at = std::atol(colon + 1);
            s = std::strchr(colon, ',');
            if (s == nullptr)
                break;
            ++s;
        }
    }
}

// Whether this call of call is the one that fails; errno is then EIO.
bool Fails(const char* call)
{
    for (Failing& f : failing)
        if (std::strcmp(call, f.call) == 0 && ++f.calls == f.at) {
            errno = EIO;
            return true;
        }
    return false;
}

void Signal()
{
    signal_sent = true;
    kill(getpid(), signal_number);
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void BeforeWrite(int fd)
{
    if (Console(fd))
        return;
    ++writes;
    if (slow_write_ms > 0)
        usleep(static_cast<useconds_t>(slow_write_ms * 1000));
    if (writes == cut_at) {
        static const auto cut = Next<decltype(&ftruncate)>("ftruncate");
        cut(fd, 0);
    }
    if (writes == rename_at)
        std::rename(rename_from, rename_to);
    if (signal_number != 0 && writes == signal_at)
        Signal();
}

void AfterOpen(int fd, int flags)
{
    if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY && signal_at_create && !signal_sent)
        Signal();
}

void BeforeDiscard()
{
    if (again_number != 0 && signal_sent) {
        kill(getpid(), again_number);
        again_number = 0;
    }
}

bool ReadFails(int fd)
{
    return !Console(fd) && read_fails_at != 0 && ++reads == read_fails_at;
}

}  // namespace

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t n, std::FILE* f)
{
    static const auto next = Next<decltype(&fwrite)>("fwrite");
    BeforeWrite(fileno(f));
    return next(data, size, n, f);
}

extern "C" ssize_t write(int fd, const void* data, std::size_t n)
{
    static const auto next = Next<decltype(&write)>("write");
    BeforeWrite(fd);
    return next(fd, data, n);
}

extern "C" std::size_t fread(void* data, std::size_t size, std::size_t n, std::FILE* f)
{
    static const auto next = Next<decltype(&fread)>("fread");
    if (ReadFails(fileno(f))) {
        errno = EIO;
        return 0;
    }
    return next(data, size, n, f);
}

extern "C" ssize_t read(int fd, void* data, std::size_t n)
{
    static const auto next = Next<decltype(&read)>("read");
    if (ReadFails(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, data, n);
}

// Both names of the call, as the C library has both.
extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static const auto next = Next<decltype(&fallocate)>("fallocate");
    if (std::getenv("BINLIST_SHIM_NO_FALLOCATE") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(fd, mode, offset, length);
}

extern "C" int fallocate64(int fd, int mode, off_t offset, off_t length)
{
    return fallocate(fd, mode, offset, length);
}

// The open that creates the output (the programs open by path; on
// x86-64, open64 is the same symbol), and the calls that discard it.

extern "C" int open(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    const int fd = next(path, flags, mode);
    if (fd >= 0 && no_reader && (flags & O_NONBLOCK) != 0 && (flags & O_ACCMODE) == O_WRONLY) {
        static const auto status = Next<decltype(&fstat)>("fstat");
        struct stat st;
        if (status(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            no_reader = false;
            close(fd);
            errno = ENXIO;
            return -1;
        }
    }
    AfterOpen(fd, flags);
    return fd;
}

extern "C" int ftruncate(int fd, off_t length)
{
    static const auto next = Next<decltype(&ftruncate)>("ftruncate");
    BeforeDiscard();
    return Fails("ftruncate") ? -1 : next(fd, length);
}

extern "C" int unlinkat(int dir, const char* path, int flags)
{
    static const auto next = Next<decltype(&unlinkat)>("unlinkat");
    BeforeDiscard();
    return next(dir, path, flags);
}

// The steps between the output's open and its first byte.

extern "C" int stat(const char* path, struct stat* st)
{
    static const auto next = Next<decltype(&stat)>("stat");
    return Fails("stat") ? -1 : next(path, st);
}

extern "C" int fstat(int fd, struct stat* st)
{
    static const auto next = Next<decltype(&fstat)>("fstat");
    return Fails("fstat") ? -1 : next(fd, st);
}

extern "C" int fcntl(int fd, int command, ...)
{
    static const auto next = Next<int (*)(int, int, ...)>("fcntl");
    va_list rest;
    va_start(rest, command);
    void* const argument = va_arg(rest, void*);
    va_end(rest);
    return Fails("fcntl") ? -1 : next(fd, command, argument);
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    static const auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
    va_list rest;
    va_start(rest, request);
    void* const argument = va_arg(rest, void*);
    va_end(rest);
    return Fails("ioctl") ? -1 : next(fd, request, argument);
}

extern "C" std::FILE* fopencookie(void* cookie, const char* mode, cookie_io_functions_t functions)
{
    static const auto next = Next<decltype(&fopencookie)>("fopencookie");
    return Fails("fopencookie") ? nullptr : next(cookie, mode, functions);
}

// Installing the handlers, slowed so that a signal can be sent in the
// middle of it.
extern "C" int sigaction(int sig, const struct sigaction* action, struct sigaction* before)
{
    static const auto next = Next<decltype(&sigaction)>("sigaction");
    if (slow_sigaction_ms > 0 && action != nullptr)
        usleep(static_cast<useconds_t>(slow_sigaction_ms * 1000));
    return next(sig, action, before);
}

extern "C" int dup3(int fd, int to, int flags)
{
    static const auto next = Next<decltype(&dup3)>("dup3");
    return Fails("dup3") ? -1 : next(fd, to, flags);
}

extern "C" int dup2(int fd, int to)
{
    static const auto next = Next<decltype(&dup2)>("dup2");
    return Fails("dup2") ? -1 : next(fd, to);
}

extern "C" std::FILE* fdopen(int fd, const char* mode)
{
    static const auto next = Next<decltype(&fdopen)>("fdopen");
    return Fails("fdopen") ? nullptr : next(fd, mode);
}
