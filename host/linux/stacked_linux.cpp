// What Linux tells of a file system's inode numbers (filequery_posix.hpp):
// its kind, from statfs; and the files an overlay's file shows, found
// through the overlay's mount as the kernel describes it.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "filequery_posix.hpp"

namespace {

// The kinds of file system whose inode numbers may not name their files:
// a FUSE file system (sshfs gives every file one number), network file
// systems, and 9p.
constexpr unsigned long loose_kinds[] = {
    0x65735546,  // FUSE (and virtiofs)
    0x6969,      // NFS
    0x517b,      // SMB
    0xff534d42,  // CIFS
    0xfe534d42,  // SMB2
    0x01021997,  // 9p
    0x00c36400,  // Ceph
    0x5346414f,  // AFS
    0x6b414653,  // kAFS
    0x73757245,  // Coda
    0x0bd00bd0,  // Lustre
    0x20030528,  // OrangeFS
};

// A text of at most this many bytes: a mount's line, a path.
constexpr std::size_t text_size = 8192;

// Turns the octal escapes of a mount's field (\040 for a space) back into
// bytes, into to; false where it does not fit.
bool Unescaped(std::string_view field, char* to, std::size_t size)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            c = static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                  (field[i + 3] - '0'));
            i += 3;
        }
        if (n + 1 >= size)
            return false;
        to[n++] = c;
    }
    to[n] = '\0';
    return true;
}

// The part of text from the byte at, of at most n bytes (all of the rest
// by default): substr without its exception, which no caller here needs.
std::string_view Part(std::string_view text, std::size_t at, std::size_t n = std::string_view::npos)
{
    at = std::min(at, text.size());
    return {text.data() + at, std::min(n, text.size() - at)};
}

// The field after the first n of line (fields are separated by spaces).
std::string_view Field(std::string_view line, int n)
{
    for (; n > 0; --n) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return {};
        line.remove_prefix(space + 1);
    }
    return Part(line, 0, line.find(' '));
}

// The value of the option name= among a mount's options, or an empty view.
std::string_view Option(std::string_view options, std::string_view name)
{
    while (!options.empty()) {
        const std::size_t comma = options.find(',');
        const std::string_view option = Part(options, 0, comma);
        if (option.size() > name.size() && option.starts_with(name) && option[name.size()] == '=')
            return Part(option, name.size() + 1);
        if (comma == std::string_view::npos)
            break;
        options.remove_prefix(comma + 1);
    }
    return {};
}

// The line of /proc/self/mountinfo of the mount whose id is id, into
// line; false when it is not there or cannot be read whole.
bool MountLine(std::uint64_t id, char (&line)[text_size], std::string_view& found)
{
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t held = 0;
    bool ok = false;
    for (;;) {
        ssize_t n;
        do
            n = read(fd, line + held, sizeof line - held);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            break;
        held += static_cast<std::size_t>(n);
        // Each whole line held: the one of the mount, or dropped.
        std::size_t at = 0;
        for (;;) {
            const void* const end = std::memchr(line + at, '\n', held - at);
            if (end == nullptr)
                break;
            const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(end) - line);
            const std::string_view text(line + at, stop - at);
            std::uint64_t number = 0;
            const auto got = std::from_chars(text.data(), text.data() + text.size(), number);
            if (got.ec == std::errc{} && number == id) {
                std::memmove(line, line + at, stop - at);
                found = std::string_view(line, stop - at);
                ok = true;
                break;
            }
            at = stop + 1;
        }
        if (ok || n == 0)
            break;
        std::memmove(line, line + at, held - at);
        held -= at;
        if (held == sizeof line)
            break;  // a line too long to be held: not told
    }
    close(fd);
    return ok;
}

// The name of the file dir + tail into to: false where it does not fit.
bool Joined(std::string_view dir, std::string_view tail, char* to, std::size_t size)
{
    if (dir.size() + tail.size() + 1 > size)
        return false;
    // An empty part may have no bytes at all to copy from.
    if (!dir.empty())
        std::memcpy(to, dir.data(), dir.size());
    if (!tail.empty())
        std::memcpy(to + dir.size(), tail.data(), tail.size());
    to[dir.size() + tail.size()] = '\0';
    return true;
}

// Adds the file named by the layer directory dir (escaped as the mount
// gives it) and the path within the overlay to shown, where there is
// one; true when there was one.
bool FoundInLayer(std::string_view dir, std::string_view within, Shown& shown)
{
    char layer[PATH_MAX], name[PATH_MAX];
    struct stat st;
    if (!Unescaped(dir, layer, sizeof layer) || !Joined(layer, within, name, sizeof name) ||
        fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return false;
    shown.file[shown.count++] = IdOf(st);
    return true;
}

// Whether an overlay may copy up a file's metadata alone, leaving its
// bytes in the lower file: its option, or where the mount does not show
// one, the default of the kernel's overlay.
bool MetadataCopiedUp(std::string_view option)
{
    if (!option.empty())
        return option == "on";
    char text[8] = {};
    const int fd = open("/sys/module/overlay/parameters/metacopy", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;  // not told: either may hold the bytes
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    return n <= 0 || text[0] != 'N';
}

}  // namespace

Stacking StackingOf(const Node& node)
{
    // A device number of a disk: a file system of a disk, with inode
    // numbers that name files. Only one with no disk's number can be
    // stacked or remote.
    if (major(node.st.st_dev) != 0)
        return Stacking::plain;
    struct statfs fs;
    if ((node.fd >= 0           ? fstatfs(node.fd, &fs)
         : node.path != nullptr ? statfs(node.path, &fs)
                                : -1) != 0)
        return Stacking::unknown;
    if (static_cast<unsigned long>(fs.f_type) == OVERLAYFS_SUPER_MAGIC)
        return Stacking::overlay;
    for (const unsigned long kind : loose_kinds)
        if (static_cast<unsigned long>(fs.f_type) == kind)
            return Stacking::loose;
    return Stacking::plain;
}

// The id of the mount that holds the open file fd: from statx, or where
// it does not tell one (a kernel before 5.8, or an emulator that passes
// statx on without it), from the "mnt_id:" line of the file's fdinfo.
// false when neither tells.
bool MountId(int fd, std::uint64_t& id)
{
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID) != 0 &&
        sx.stx_mnt_id != 0) {
        id = sx.stx_mnt_id;
        return true;
    }
    char name[64], text[512];
    std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
    const int info = open(name, O_RDONLY | O_CLOEXEC);
    if (info < 0)
        return false;
    ssize_t n;
    do
        n = read(info, text, sizeof text);
    while (n < 0 && errno == EINTR);
    close(info);
    if (n <= 0)
        return false;
    const std::string_view all(text, static_cast<std::size_t>(n));
    constexpr std::string_view key = "\nmnt_id:";
    const std::size_t at = all.find(key);
    if (at == std::string_view::npos)
        return false;
    std::string_view rest = Part(all, at + key.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    const auto got = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    return got.ec == std::errc{} && id != 0;
}

bool ShownFiles(const Node& node, Shown& shown)
{
    // The overlay's mount (its id, from the open file) and the file's path
    // within it, as the kernel names them.
    const int fd = node.fd >= 0           ? node.fd
                   : node.path != nullptr ? open(node.path, O_PATH | O_CLOEXEC)
                                          : -1;
    if (fd < 0)
        return false;
    std::uint64_t id = 0;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const bool mounted = MountId(fd, id);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (fd != node.fd)
        close(fd);
    if (!mounted || n <= 0 || static_cast<std::size_t>(n) >= sizeof path - 1)
        return false;
    path[n] = '\0';
    static char line[text_size];
    std::string_view mount;
    if (!MountLine(id, line, mount))
        return false;
    // Fields: id, parent, device, root, mount point, options, optional
    // fields up to "-", type, source, the file system's options.
    char root[PATH_MAX], point[PATH_MAX];
    const std::size_t dash = mount.find(" - ");
    if (dash == std::string_view::npos || !Unescaped(Field(mount, 3), root, sizeof root) ||
        !Unescaped(Field(mount, 4), point, sizeof point))
        return false;
    const std::string_view after = Part(mount, dash + 3);
    if (Field(after, 0) != "overlay")
        return false;
    const std::string_view options = Field(after, 2);
    // The path within the overlay: the mount's root within it, then the
    // path below the mount point.
    const std::string_view full(path), at(point);
    std::string_view below;
    if (at == "/")
        below = full;
    else if (full.size() > at.size() && full.starts_with(at) && full[at.size()] == '/')
        below = Part(full, at.size());
    else
        return false;
    char within[PATH_MAX];
    if (!Joined(std::string_view(root) == "/" ? std::string_view() : std::string_view(root), below,
                within, sizeof within))
        return false;
    shown.count = 0;
    // The upper file, once copied up, holds the bytes; where metadata
    // alone may have been copied up, the lower one may still hold them.
    const std::string_view upper = Option(options, "upperdir");
    const bool metacopy = MetadataCopiedUp(Option(options, "metacopy"));
    if (!upper.empty() && FoundInLayer(upper, within, shown) && !metacopy)
        return true;
    // The lower layers, uppermost first, separated by colons (a colon of a
    // name is escaped with a backslash).
    std::string_view lower = Option(options, "lowerdir");
    while (!lower.empty() && shown.count < static_cast<int>(std::size(shown.file))) {
        std::size_t colon = 0;
        while (colon < lower.size() && lower[colon] != ':')
            colon += lower[colon] == '\\' ? std::size_t{2} : std::size_t{1};
        if (FoundInLayer(Part(lower, 0, colon), within, shown))
            break;
        lower.remove_prefix(std::min(colon + 1, lower.size()));
    }
    return shown.count > 0;
}
