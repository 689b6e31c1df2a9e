// The file questions on a POSIX system: a file's identity is its device
// and inode number, and a block device is also one with every other node
// of its device number. POSIX calls only: a block device's size, and
// the file behind a loop device, are not asked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "filequery.hpp"
#include "filequery_posix.hpp"

namespace {

bool Same(const struct stat& a, const struct stat& b)
{
    // Two nodes of one block device are one file.
    if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev)
        return true;
    return IdOf(a) == IdOf(b);
}

}  // namespace

FileId IdOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool Blocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

std::FILE* OpenInput(const PathChar* path)
{
    // Not waiting for a writer: a FIFO opens at once, and is then refused
    // for its size.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A directory may open for reading, but no byte of it can be read.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || !Blocking(fd)) {
        close(fd);
        return nullptr;
    }
    std::FILE* const f = fdopen(fd, "rb");
    if (f == nullptr)
        close(fd);
    return f;
}

std::int32_t FileLength(std::FILE* f)
{
    // The size of a regular file alone: POSIX has no call that tells the
    // size of a block device.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return LengthOrMinusOne(st.st_size);
}

bool IsSameFile(std::FILE* f, const PathChar* path)
{
    struct stat opened, named;
    return fstat(fileno(f), &opened) == 0 && stat(path, &named) == 0 && Same(opened, named);
}

bool IsStandardOutput(const PathChar* path)
{
    struct stat out, named;
    if (fstat(STDOUT_FILENO, &out) != 0 || !(S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode)))
        return false;
    return stat(path, &named) == 0 && IdOf(out) == IdOf(named);
}

Sameness SameOpenFile(std::FILE* input, std::FILE* output)
{
    const int in = fileno(input), out = fileno(output);
    if (in < 0)
        return Sameness::different;
    struct stat a, b;
    if (out < 0 || fstat(in, &a) != 0 || fstat(out, &b) != 0)
        return Sameness::unknown;
    return Same(a, b) ? Sameness::same : Sameness::different;
}
