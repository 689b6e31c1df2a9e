// Loaded into a program under test with LD_PRELOAD, to make faults happen
// at an exact point rather than by timing:
//   BINLIST_SHIM_SIGNAL=NAME:N  its N-th write to a file other than the
//                               console first sends the process signal
//                               NAME (INT, TERM or HUP)
//   BINLIST_SHIM_READ_FAILS=N   its N-th read from a file other than the
//                               console fails
//   BINLIST_SHIM_NO_FALLOCATE=1 the file system cannot reserve space
// The signal is set to its default action at load, as an interactive
// shell leaves it.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int signal_number = 0;
long signal_at = 0, read_fails_at = 0;
long writes = 0, reads = 0;

bool Console(int fd)
{
    return fd <= STDERR_FILENO;
}

__attribute__((constructor)) void Load()
{
    if (const char* s = std::getenv("BINLIST_SHIM_SIGNAL")) {
        const char* colon = std::strchr(s, ':');
        const std::size_t n = colon != nullptr ? static_cast<std::size_t>(colon - s) : 0;
        signal_number = std::strncmp(s, "INT", n) == 0    ? SIGINT
                        : std::strncmp(s, "TERM", n) == 0 ? SIGTERM
                        : std::strncmp(s, "HUP", n) == 0  ? SIGHUP
                                                          : 0;
        signal_at = colon != nullptr ? std::atol(colon + 1) : 0;
        if (signal_number != 0)
            signal(signal_number, SIG_DFL);
    }
    if (const char* s = std::getenv("BINLIST_SHIM_READ_FAILS"))
        read_fails_at = std::atol(s);
}

void BeforeWrite(int fd)
{
    if (!Console(fd) && signal_number != 0 && ++writes == signal_at)
        kill(getpid(), signal_number);
}

bool ReadFails(int fd)
{
    return !Console(fd) && read_fails_at != 0 && ++reads == read_fails_at;
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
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
