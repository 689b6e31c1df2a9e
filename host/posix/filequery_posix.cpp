// The file questions on every POSIX system. A file's identity is its
// device and inode number; two block devices are one where they share
// bytes of one disk; a loop device is one with the file behind it where
// the host can tell (Linux); and a file seen through a stacked file
// system is one with the file under it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "filequery.hpp"
#include "filequery_posix.hpp"

namespace {

// The input as OpenInput opened it: its stream, its descriptor and its
// status then, so that the questions about it ask the kernel once.
struct OpenedInput {
    std::FILE* stream = nullptr;
    int fd = -1;
    struct stat st;
};
OpenedInput opened_input;

// The time of the last change of a file's data, to the nanosecond. macOS
// names it as the BSDs did before POSIX named it st_mtim.
struct timespec Modified(const struct stat& st)
{
#ifdef __APPLE__
    return st.st_mtimespec;
#else
    return st.st_mtim;
#endif
}

// The status of the open stream f: for the input OpenInput opened, the one
// it had then. false when it cannot be told.
bool StreamStatus(std::FILE* f, int fd, struct stat& st)
{
    if (f == opened_input.stream && fd == opened_input.fd) {
        st = opened_input.st;
        return true;
    }
    return fstat(fd, &st) == 0;
}

}  // namespace

FileId IdOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool PathIdentity(const char* path, FileId& id)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    id = IdOf(st);
    return true;
}

bool ClearNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool StreamNode(std::FILE* f, Node& node)
{
    const int fd = fileno(f);
    struct stat st;
    return fd >= 0 && StreamStatus(f, fd, st) && NodeOf(fd, st, node);
}

bool SharesBytes(const Node& a, const Node& b)
{
    if (IdOf(a.st) == IdOf(b.st))
        return true;
    // Two ranges of one disk that overlap: one device through two nodes, a
    // disk and its partition, two partitions that overlap.
    if (S_ISBLK(a.st.st_mode) && S_ISBLK(b.st.st_mode) && a.disk == b.disk && a.start < b.end &&
        b.start < a.end)
        return true;
    // A loop device and its file, or two loop devices on one file.
    if (a.backed && (b.backed ? a.backing == b.backing : a.backing == IdOf(b.st)))
        return true;
    if (b.backed && !a.backed && b.backing == IdOf(a.st))
        return true;
    // A file seen through a stacked file system (an overlay's lower file
    // under its merged path, a FUSE pass-through) keeps its inode number on
    // another device number; its size and time to the nanosecond tell it
    // from another file that happens to have that number.
    const struct timespec ta = Modified(a.st), tb = Modified(b.st);
    return S_ISREG(a.st.st_mode) && S_ISREG(b.st.st_mode) && a.st.st_ino == b.st.st_ino &&
           a.st.st_size == b.st.st_size && ta.tv_sec == tb.tv_sec && ta.tv_nsec == tb.tv_nsec;
}

std::FILE* OpenInput(const PathChar* path)
{
    // Not waiting for a writer: a FIFO opens at once, and is then refused
    // for its size.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A directory may open for reading, but no byte of it can be read.
    // O_NONBLOCK means nothing to a regular file, and is left on it.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        (!S_ISREG(st.st_mode) && !ClearNonBlocking(fd))) {
        close(fd);
        return nullptr;
    }
    std::FILE* const f = fdopen(fd, "rb");
    if (f == nullptr) {
        close(fd);
        return nullptr;
    }
    // The listing reads whole blocks into its own buffer; the stream's
    // buffer would only copy them.
    std::setvbuf(f, nullptr, _IONBF, 0);
    opened_input = {f, fd, st};
    return f;
}

std::int32_t FileLength(std::FILE* f)
{
    struct stat st;
    const int fd = fileno(f);
    if (fd < 0 || !StreamStatus(f, fd, st))
        return -1;
    if (S_ISREG(st.st_mode))
        return LengthOrMinusOne(st.st_size);
    std::int64_t bytes;
    if (S_ISBLK(st.st_mode) && BlockDeviceBytes(fd, bytes))
        return LengthOrMinusOne(bytes);
    return -1;
}

bool IsSameFile(std::FILE* f, const PathChar* path)
{
    Node opened, named;
    struct stat st;
    return StreamNode(f, opened) && stat(path, &st) == 0 && NodeOf(-1, st, named) &&
           SharesBytes(opened, named);
}

bool IsStandardOutput(const PathChar* path)
{
    struct stat out, st;
    Node standard, named;
    if (fstat(STDOUT_FILENO, &out) != 0 ||
        !(S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode) || S_ISBLK(out.st_mode)))
        return false;
    return stat(path, &st) == 0 && NodeOf(STDOUT_FILENO, out, standard) && NodeOf(-1, st, named) &&
           SharesBytes(standard, named);
}

Sameness SameOpenFile(std::FILE* input, std::FILE* output)
{
    if (fileno(input) < 0)
        return Sameness::different;
    Node a, b;
    if (!StreamNode(input, a) || !StreamNode(output, b))
        return Sameness::unknown;
    return SharesBytes(a, b) ? Sameness::same : Sameness::different;
}
