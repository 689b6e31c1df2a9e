// The file questions on Linux. A file's identity is its device and inode
// number; two block devices are one where they share bytes of one disk,
// and a loop device, or a partition of one, is one with the file behind
// it.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

#include "filequery.hpp"
#include "filequery_linux.hpp"

namespace {

// The input as OpenInput opened it: its stream, its descriptor and its
// status then, so that the questions about it ask the kernel once.
struct OpenedInput {
    std::FILE* stream = nullptr;
    int fd = -1;
    struct stat st;
};
OpenedInput opened_input;

// Reads the unsigned decimal number, or the "major:minor" pair, in the
// file name of the directory dir (sysfs). false when it cannot be read.
bool ReadNumbers(int dir, const char* name, std::uint64_t& first, std::uint64_t* second)
{
    const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[64];
    ssize_t n;
    do
        n = read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0)
        return false;
    const char* const stop = text + n;
    auto got = std::from_chars(text, stop, first);
    if (got.ec != std::errc{})
        return false;
    if (second != nullptr) {
        if (got.ptr == stop || *got.ptr != ':')
            return false;
        got = std::from_chars(got.ptr + 1, stop, *second);
        if (got.ec != std::errc{})
            return false;
    }
    return got.ptr == stop || *got.ptr == '\n';
}

// The disk a block device is part of and the range of it that it covers,
// as sysfs tells them. false when they cannot be told.
bool DiskOf(dev_t device, Node& node)
{
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u", major(device), minor(device));
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    std::uint64_t number = 0, disk_major = 0, disk_minor = 0;
    bool known;
    if (faccessat(dir, "partition", F_OK, 0) != 0) {
        // A whole disk: it covers all of itself.
        known = errno == ENOENT;
        node.disk = device;
        node.start = 0;
        node.end = std::numeric_limits<std::uint64_t>::max();
    } else {
        // A partition's directory stands in its disk's.
        known = ReadNumbers(dir, "start", node.start, nullptr) &&
                ReadNumbers(dir, "size", number, nullptr) &&
                ReadNumbers(dir, "../dev", disk_major, &disk_minor) &&
                number <= std::numeric_limits<std::uint64_t>::max() - node.start;
        node.end = node.start + number;
        node.disk = makedev(static_cast<unsigned>(disk_major), static_cast<unsigned>(disk_minor));
    }
    close(dir);
    return known;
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

bool NodeOf(int fd, const struct stat& st, Node& node)
{
    node.st = st;
    node.backed = false;
    if (!S_ISBLK(st.st_mode))
        return true;
    if (!DiskOf(st.st_rdev, node))
        return false;
    // A loop device answers for its partitions too.
    if (major(node.disk) != LOOP_MAJOR || fd < 0)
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

bool StreamNode(std::FILE* f, Node& node)
{
    const int fd = fileno(f);
    if (fd < 0)
        return false;
    if (f == opened_input.stream && fd == opened_input.fd)
        return NodeOf(fd, opened_input.st, node);
    struct stat st;
    return fstat(fd, &st) == 0 && NodeOf(fd, st, node);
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
    return S_ISREG(a.st.st_mode) && S_ISREG(b.st.st_mode) && a.st.st_ino == b.st.st_ino &&
           a.st.st_size == b.st.st_size && a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec &&
           a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec;
}

std::FILE* OpenInput(const PathChar* path)
{
    // Not waiting for a writer: a FIFO opens at once, and is then refused
    // for its size.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A directory opens for reading here, but no byte of it can be read.
    // O_NONBLOCK means nothing to a regular file, and is left on it.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (!S_ISREG(st.st_mode) && !Blocking(fd))) {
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
    if (f == opened_input.stream && fd == opened_input.fd)
        st = opened_input.st;
    else if (fstat(fd, &st) != 0)
        return -1;
    if (S_ISREG(st.st_mode))
        return LengthOrMinusOne(st.st_size);
    // A block device's size is known in advance, and asking for it leaves
    // the read position alone.
    std::uint64_t bytes;
    if (S_ISBLK(st.st_mode) && ioctl(fd, BLKGETSIZE64, &bytes) == 0 &&
        bytes <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return LengthOrMinusOne(static_cast<std::int64_t>(bytes));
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
