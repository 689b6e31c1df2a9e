// What Linux tells of a file beyond POSIX (filequery_posix.hpp): the
// disk and the range of it that a block device covers, from sysfs; the
// file behind a loop device, or a partition of one; the devices and files
// beneath a file system, from sysfs, down to the end of the chain; a block
// device's size.
#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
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

// --- Beneath a file system: the devices and files that hold its bytes.

constexpr std::uint64_t everything = std::numeric_limits<std::uint64_t>::max();

// a + b, or everything where that does not fit.
std::uint64_t Plus(std::uint64_t a, std::uint64_t b)
{
    return b > everything - a ? everything : a + b;
}

// Sectors of 512 bytes in bytes, or everything where that does not fit.
std::uint64_t SectorBytes(std::uint64_t sectors)
{
    return sectors > everything / 512 ? everything : sectors * 512;
}

// A range of bytes, of a file or of a whole disk, that holds bytes of a
// file.
struct Extent {
    bool file;  // a file's (id), else a disk's (id.volume its device number)
    FileId id;
    std::uint64_t start, end;
};

// The extents a walk found: a fixed few, and a chain that needs more is
// not told.
struct Extents {
    Extent at[32];
    int count = 0;
};

bool Add(Extents& to, const Extent& extent)
{
    if (to.count == static_cast<int>(std::size(to.at)))
        return false;
    to.at[to.count++] = extent;
    return true;
}

bool Overlap(const Extents& x, const Extents& y)
{
    for (int i = 0; i < x.count; ++i)
        for (int j = 0; j < y.count; ++j) {
            const Extent &a = x.at[i], &b = y.at[j];
            if (a.file == b.file && a.id == b.id && a.start < b.end && b.start < a.end)
                return true;
        }
    return false;
}

// Reads the text of the file name of the directory dir, without its line
// end. false when it cannot be read whole.
bool ReadText(int dir, const char* name, char* text, std::size_t size)
{
    const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t length = 0;
    ssize_t n = 0;
    do {
        n = read(fd, text + length, size - 1 - length);
        if (n > 0)
            length += static_cast<std::size_t>(n);
    } while ((n > 0 && length < size - 1) || (n < 0 && errno == EINTR));
    const int saved = errno;
    close(fd);
    errno = saved;
    if (n < 0 || length == size - 1)
        return false;
    if (length > 0 && text[length - 1] == '\n')
        --length;
    text[length] = '\0';
    return true;
}

// Whether the block device is one of the machine's own, which sysfs keeps
// outside devices/virtual: under it lies no file and no other device. A
// loop device, device-mapper, md and their partitions are the kernel's
// own make. 1 own, 0 the kernel's, -1 when sysfs cannot tell; a system
// with no sysfs at all shows nothing beneath a file system (1).
int OwnDevice(dev_t device)
{
    char path[64], target[PATH_MAX];
    std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u", major(device), minor(device));
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0)
        return access("/sys/dev/block", F_OK) != 0 ? 1 : -1;
    target[n] = '\0';
    return std::strstr(target, "/virtual/") == nullptr ? 1 : 0;
}

// What a walk gathers: the extents that hold the very bytes of what it
// started from (held), and those of the devices and files beneath it
// (under). With files alone, a device of the machine's own is left out:
// only a file under it could be another of the two files asked about.
struct Walk {
    Extents held, under;
    bool files_alone = false;
};

bool WalkBlock(dev_t device, std::uint64_t from, std::uint64_t to, Extents& held, Walk& walk,
               int depth);

// Beneath the file systems of the files that the overlay's file fd (or
// path) shows, into walk.under: those on a disk's device number. Where
// they cannot be told, nothing is seen beneath.
bool WalkShown(int fd, const char* path, Walk& walk, int depth)
{
    Node overlaid;
    overlaid.fd = fd;
    overlaid.path = path;
    Shown shown;
    if (!ShownFiles(overlaid, shown))
        return true;
    for (int i = 0; i < shown.count; ++i) {
        const auto device = static_cast<dev_t>(shown.file[i].volume);
        if (major(device) != 0 && !WalkBlock(device, 0, everything, walk.under, walk, depth + 1))
            return false;
    }
    return true;
}

// Each block device of the sysfs directory dir, one a subdirectory with
// its "dev" (btrfs's devices/, or a device's slaves/): each of them whole,
// into walk.under. Closes dir; false when one cannot be told.
bool WalkEachDevice(int dir, Walk& walk, int depth)
{
    bool known = true;
    alignas(dirent64) char entries[4096];
    for (ssize_t n; known && (n = getdents64(dir, entries, sizeof entries)) != 0;) {
        if (n < 0) {
            known = false;
            break;
        }
        for (ssize_t at = 0; known && at < n;) {
            const auto* const entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            char dev[NAME_MAX + 8];
            std::uint64_t disk_major = 0, disk_minor = 0;
            std::snprintf(dev, sizeof dev, "%s/dev", entry->d_name);
            known = ReadNumbers(dir, dev, disk_major, &disk_minor) &&
                    WalkBlock(makedev(static_cast<unsigned>(disk_major),
                                      static_cast<unsigned>(disk_minor)),
                              0, everything, walk.under, walk, depth + 1);
        }
    }
    close(dir);
    return known;
}

// The file system of the device number device, which holds the file
// path (or the open fd): what lies beneath it, into walk.under.
bool WalkFileSystem(dev_t device, int fd, const char* path, Walk& walk, int depth)
{
    if (major(device) != 0)
        return WalkBlock(device, 0, everything, walk.under, walk, depth);
    // A device number that names no disk: btrfs tells its devices, by the
    // id of the file system (which it tells any user) in sysfs; an
    // overlay's file lies in the file systems of the files it shows. Others
    // with such a number (tmpfs, FUSE, NFS) have no disk of their own to
    // tell.
    struct statfs fs;
    if ((fd >= 0 ? fstatfs(fd, &fs) : path != nullptr ? statfs(path, &fs) : -1) != 0)
        return false;
    if (static_cast<unsigned long>(fs.f_type) == OVERLAYFS_SUPER_MAGIC)
        return WalkShown(fd, path, walk, depth);
    if (fs.f_type != BTRFS_SUPER_MAGIC)
        return true;
    // Asked of an open file: one this user may not open (a loop device's
    // file that root keeps to itself) shows nothing beneath it.
    const int own = fd >= 0 ? fd : open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0)
        return errno == EACCES || errno == EPERM;
    btrfs_ioctl_fs_info_args info{};
    const int asked = ioctl(own, BTRFS_IOC_FS_INFO, &info);
    if (own != fd)
        close(own);
    if (asked != 0)
        return false;
    const unsigned char* const id = info.fsid;
    char name[96];
    std::snprintf(
        name, sizeof name,
        "/sys/fs/btrfs/%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x/"
        "devices",
        id[0], id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11],
        id[12], id[13], id[14], id[15]);
    const int devices = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (devices < 0)
        return false;
    return WalkEachDevice(devices, walk, depth);
}

// The file behind the loop device whose sysfs directory is dir, for the
// bytes from to to of the device: into held, with what lies beneath it
// into walk.under. Asked of sysfs, which tells any user, by the name the
// kernel keeps of the file. true, and nothing added, for a device that is
// no loop device or has no file.
bool WalkBehindLoop(int dir, std::uint64_t from, std::uint64_t to, Extents& held, Walk& walk,
                    int depth)
{
    char file[PATH_MAX];
    if (!ReadText(dir, "loop/backing_file", file, sizeof file))
        return errno == ENOENT;
    std::uint64_t offset = 0, limit = 0;
    if (!ReadNumbers(dir, "loop/offset", offset, nullptr) ||
        !ReadNumbers(dir, "loop/sizelimit", limit, nullptr))
        return false;
    // A file whose name is gone (the kernel says "(deleted)"), lies in
    // another mount namespace, or lies where this user may not look, is
    // one this user cannot name either: nothing is seen of it.
    struct stat st;
    if (stat(file, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == EACCES;
    const std::uint64_t end = limit == 0 ? everything : Plus(offset, limit);
    const std::uint64_t start = std::min(Plus(offset, from), end),
                        stop = std::min(Plus(offset, to), end);
    // A loop device over another block device: on down the chain.
    if (S_ISBLK(st.st_mode))
        return WalkBlock(st.st_rdev, start, stop, held, walk, depth + 1);
    return Add(held, {true, IdOf(st), start, stop}) &&
           WalkFileSystem(st.st_dev, -1, file, walk, depth + 1);
}

// The devices under the device whose sysfs directory is dir
// (device-mapper, md, LVM): each of them whole, into walk.under.
bool WalkSlaves(int dir, Walk& walk, int depth)
{
    const int slaves = openat(dir, "slaves", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (slaves < 0)
        return errno == ENOENT;
    return WalkEachDevice(slaves, walk, depth);
}

// The bytes from to to of the block device device: the range of its disk
// they are, into held, and the file behind a loop device (on down a chain
// of them) also into held, for those are the same bytes; the devices
// under device-mapper or md, and what lies beneath a loop device's file,
// into walk.under.
bool WalkBlock(dev_t device, std::uint64_t from, std::uint64_t to, Extents& held, Walk& walk,
               int depth)
{
    if (depth > 16)
        return false;
    if (walk.files_alone) {
        const int own = OwnDevice(device);
        if (own != 0)
            return own == 1;
    }
    Node range;
    if (!DiskOf(device, range))
        return false;
    const std::uint64_t base = SectorBytes(range.start);
    const std::uint64_t limit = range.end == everything ? everything : SectorBytes(range.end);
    const std::uint64_t start = std::min(Plus(base, from), limit),
                        stop = std::min(Plus(base, to), limit);
    if (!Add(held, {false, {static_cast<std::uint64_t>(range.disk), 0}, start, stop}))
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u", major(range.disk), minor(range.disk));
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool known =
        WalkBehindLoop(dir, start, stop, held, walk, depth) && WalkSlaves(dir, walk, depth);
    close(dir);
    return known;
}

// Whether the node's bytes, or those of a file made in it, lie in its
// file system: a regular file, or the directory an output would be made
// in.
bool InFileSystem(const Node& node)
{
    return S_ISREG(node.st.st_mode) || S_ISDIR(node.st.st_mode);
}

// What holds the node's bytes (walk.held) and what lies beneath it
// (walk.under): a block device's range of its disk and the files and
// devices under it; a regular file or a directory itself and what lies
// beneath its file system; any other file itself alone.
bool WalkNode(const Node& node, Walk& walk)
{
    if (S_ISBLK(node.st.st_mode))
        return WalkBlock(node.st.st_rdev, 0, everything, walk.held, walk, 0);
    if (!Add(walk.held, {true, IdOf(node.st), 0, everything}))
        return false;
    return !InFileSystem(node) || WalkFileSystem(node.st.st_dev, node.fd, node.path, walk, 0);
}

}  // namespace

bool NodeOf(int fd, const struct stat& st, Node& node)
{
    node.st = st;
    node.fd = fd;
    node.path = nullptr;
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

Sameness Beneath(const Node& a, const Node& b)
{
    const bool devices = S_ISBLK(a.st.st_mode) || S_ISBLK(b.st.st_mode);
    // Only a block device, or a file behind one, lies beneath a file
    // system, and no file lies beneath its own file system: two files of
    // one file system, or a file and a FIFO, need no walk.
    if (!devices && (!InFileSystem(a) || !InFileSystem(b) || a.st.st_dev == b.st.st_dev))
        return Sameness::different;
    Walk x, y;
    x.files_alone = y.files_alone = !devices;
    if (!WalkNode(a, x) || !WalkNode(b, y))
        return Sameness::unknown;
    return Overlap(x.held, y.held) || Overlap(x.held, y.under) || Overlap(x.under, y.held)
               ? Sameness::same
               : Sameness::different;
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
