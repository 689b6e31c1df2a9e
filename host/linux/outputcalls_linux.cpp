// The output guard's steps that Linux takes its own way
// (outputguard_posix.hpp): directories opened as paths alone, locks of
// the open file description, a stream that finds a cut from outside
// before each write, and the listing's space reserved before its first
// byte.
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "outputguard_posix.hpp"
#include "outputsteps.hpp"
#include "runfiles_posix.hpp"

namespace {

// The output's stream writes through run_files.output: before each write
// to a regular file after the first, the file must hold at least what
// this run has written, or another program has cut it; that write then
// fails. A cut just before a write is found by the next write or by the
// size at the end (OutputHolds): the output appends, so no write fills a
// hole.
// As the stream asks: the bytes written, or 0 with errno telling why; a
// write that moves nothing and gives no reason is passed on as it came,
// and the listing takes it for a failure (WriteFully, listing.cpp).
ssize_t SinkWrite(void* cookie, const char* data, std::size_t n)
{
    OpenedOutput& to = *static_cast<OpenedOutput*>(cookie);
    if (to.regular && to.written > 0) {
        struct stat st;
        if (fstat(to.fd, &st) != 0)
            return 0;
        if (static_cast<std::uint64_t>(st.st_size) < to.written) {
            errno = EIO;
            return 0;
        }
    }
    const ssize_t wrote = write(to.fd, data, n);
    if (wrote < 0)
        return 0;
    to.written += static_cast<std::uint64_t>(wrote);
    return wrote;
}

int SinkClose(void* cookie)
{
    OpenedOutput& to = *static_cast<OpenedOutput*>(cookie);
    const int fd = to.fd;
    to.fd = -1;
    return close(fd);
}

// Below this many bytes a listing is not reserved: it is written in one
// call, which a full disk fails as soon as a reservation would.
constexpr std::uint64_t reserve_from = 4096;

}  // namespace

int OpenDirectory(int at, const char* path)
{
    return openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool DuplicateOnto(int fd, int spare)
{
    return dup3(fd, spare, O_CLOEXEC) == spare;
}

int LockCall(int fd, bool wait)
{
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole);
}

std::FILE* OutputStream(OpenedOutput& output)
{
    output.written = 0;
    const cookie_io_functions_t functions = {
        .read = nullptr, .write = SinkWrite, .seek = nullptr, .close = SinkClose};
    return fopencookie(&output, "w", functions);
}

bool ReserveOutput(std::FILE* destfile, std::uint64_t bytes)
{
    const OpenedOutput& output = run_files.output;
    const int fd = output.fd;
    if (destfile == nullptr || !output.regular || fd < 0 || bytes < reserve_from ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return true;
    // On a file system in memory the reservation costs more than it saves:
    // there the free space is looked at instead, which another writer can
    // still take before the listing does.
    struct statfs fs;
    if (fstatfs(fd, &fs) == 0 && fs.f_type == TMPFS_MAGIC) {
        const auto block = static_cast<std::uint64_t>(fs.f_bsize > 0 ? fs.f_bsize : 1);
        if (static_cast<std::uint64_t>(fs.f_bavail) < (bytes + block - 1) / block) {
            errno = ENOSPC;
            return false;
        }
        return true;
    }
    int result;
    do
        result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    while (result != 0 && errno == EINTR);
    return result == 0 || (errno != ENOSPC && errno != EDQUOT && errno != EFBIG);
}
