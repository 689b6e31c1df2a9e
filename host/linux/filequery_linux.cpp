// What Linux tells of a file beyond POSIX (filequery_posix.hpp): the
// disk and the range of it that a block device covers, from sysfs; the
// file behind a loop device, or a partition of one; a block device's size.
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

#include "filequery_posix.hpp"

namespace {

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

bool BlockDeviceBytes(int fd, std::int64_t& bytes)
{
    // Asked of the device, which leaves the read position alone.
    std::uint64_t size;
    if (ioctl(fd, BLKGETSIZE64, &size) != 0 ||
        size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return false;
    bytes = static_cast<std::int64_t>(size);
    return true;
}
