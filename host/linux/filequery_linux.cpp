// The file questions on Linux. A file's identity is its device and inode
// number; a block device is also one with every other node of its device
// number, and a loop device is one with the file behind it.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "filequery.hpp"
#include "filequery_linux.hpp"

namespace {

// What a file is, as far as being one with another file goes.
struct Node {
    struct stat st;
    bool backed = false;  // a loop device with a file behind it
    FileId backing{};     // that file
};

// The node of the open fd. false when it cannot be told.
bool NodeOf(int fd, Node& node)
{
    if (fstat(fd, &node.st) != 0)
        return false;
    node.backed = false;
    if (!S_ISBLK(node.st.st_mode) || major(node.st.st_rdev) != LOOP_MAJOR)
        return true;
    loop_info64 info{};
    if (ioctl(fd, LOOP_GET_STATUS64, &info) != 0)
        return errno == ENXIO;  // a loop device with no file behind it
    // The kernel gives the backing file's device number in its own 32-bit
    // encoding of major and minor.
    const std::uint64_t dev = info.lo_device;
    const dev_t device = makedev(static_cast<unsigned>((dev >> 8) & 0xfff),
                                 static_cast<unsigned>((dev & 0xff) | ((dev >> 12) & 0xfff00)));
    node.backed = true;
    node.backing = {static_cast<std::uint64_t>(device), info.lo_inode};
    return true;
}

bool Same(const Node& a, const Node& b)
{
    // Two nodes of one block device are one file.
    if (S_ISBLK(a.st.st_mode) && S_ISBLK(b.st.st_mode) && a.st.st_rdev == b.st.st_rdev)
        return true;
    if (IdOf(a.st) == IdOf(b.st))
        return true;
    // A loop device and its file, or two loop devices on one file.
    if (a.backed && (b.backed ? a.backing == b.backing : a.backing == IdOf(b.st)))
        return true;
    return b.backed && !a.backed && b.backing == IdOf(a.st);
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
    // A directory opens for reading here, but no byte of it can be read.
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
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return -1;
    if (S_ISREG(st.st_mode))
        return LengthOrMinusOne(st.st_size);
    // A block device's size is known in advance, and asking for it leaves
    // the read position alone.
    std::uint64_t bytes;
    if (S_ISBLK(st.st_mode) && ioctl(fileno(f), BLKGETSIZE64, &bytes) == 0 &&
        bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return LengthOrMinusOne(static_cast<std::int64_t>(bytes));
    return -1;
}

bool IsSameFile(std::FILE* f, const PathChar* path)
{
    Node opened, named;
    return NodeOf(fileno(f), opened) && stat(path, &named.st) == 0 && Same(opened, named);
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
    Node a, b;
    if (out < 0 || !NodeOf(in, a) || !NodeOf(out, b))
        return Sameness::unknown;
    return Same(a, b) ? Sameness::same : Sameness::different;
}
