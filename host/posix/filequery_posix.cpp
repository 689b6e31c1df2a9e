// The file questions on every POSIX system. A file's identity is its
// device and inode number; two block devices are one where they share
// bytes of one disk; a loop device is one with the file behind it where
// the host can tell (Linux); a file seen through a stacked file system is
// one with the file under it; and a file is one with the devices and
// images beneath its file system, where the host can tell them (Linux).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "filequery.hpp"
#include "filequery_posix.hpp"
#include "runfiles_posix.hpp"

namespace {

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
    const OpenedInput& input = run_files.input;
    if (f == input.stream && fd == input.fd) {
        st = input.st;
        return true;
    }
    return fstat(fd, &st) == 0;
}

// Whether two files on file systems whose inode numbers may not name
// files agree in what such a file system keeps of a file: its size, and
// its time of change in whole seconds, the coarsest either may keep.
bool Alike(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && Modified(a).tv_sec == Modified(b).tv_sec;
}

// Whether two regular files, a and b, on two devices are one seen through
// a stacked file system. On an overlay the file it shows is found; where
// it cannot be, or the host cannot tell the file system, a file that keeps
// its inode number, size and time to the nanosecond on another device is
// taken for one seen so (a message where a miss would cost the input). On
// FUSE, NFS and the like the size and time decide alone. On every other
// file system the device and inode number have decided.
bool Stacked(const Node& a, const Node& b)
{
    const Stacking sa = StackingOf(a), sb = StackingOf(b);
    if ((sa == Stacking::loose || sb == Stacking::loose) && Alike(a.st, b.st))
        return true;
    if (sa == Stacking::overlay || sb == Stacking::overlay) {
        Shown shown_a, shown_b;
        shown_a.file[0] = IdOf(a.st);
        shown_b.file[0] = IdOf(b.st);
        shown_a.count = shown_b.count = 1;
        if ((sa != Stacking::overlay || ShownFiles(a, shown_a)) &&
            (sb != Stacking::overlay || ShownFiles(b, shown_b))) {
            for (int i = 0; i < shown_a.count; ++i)
                for (int j = 0; j < shown_b.count; ++j)
                    if (shown_a.file[i] == shown_b.file[j])
                        return true;
            return false;
        }
    } else if (sa != Stacking::unknown && sb != Stacking::unknown) {
        return false;
    }
    const struct timespec ta = Modified(a.st), tb = Modified(b.st);
    return a.st.st_ino == b.st.st_ino && a.st.st_size == b.st.st_size && ta.tv_sec == tb.tv_sec &&
           ta.tv_nsec == tb.tv_nsec;
}

// The directory of the last name of path, into directory: false where
// it does not fit.
bool DirectoryOf(const char* path, char (&directory)[PATH_MAX])
{
    const std::size_t length = std::strlen(path);
    if (length >= sizeof directory)
        return false;
    std::memcpy(directory, path, length + 1);
    char* const slash = std::strrchr(directory, '/');
    if (slash == nullptr)
        std::strcpy(directory, ".");
    else if (slash == directory)
        directory[1] = '\0';
    else
        *slash = '\0';
    return true;
}

// The node of what standard output writes to, where it counts as a file
// whose console lines would mix with the listing: a regular file, a FIFO
// (a pipe) or a block device. A character device, or a standard output
// that is closed or cannot be examined, does not count (counts false).
// false when it counts but its node cannot be told.
bool StandardOutputNode(Node& node, bool& counts)
{
    struct stat out;
    counts = fstat(STDOUT_FILENO, &out) == 0 &&
             (S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode) || S_ISBLK(out.st_mode));
    return !counts || NodeOf(STDOUT_FILENO, out, node);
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

bool ClearStatusFlags(int fd, int flags)
{
    const int now = fcntl(fd, F_GETFL);
    return now >= 0 && fcntl(fd, F_SETFL, now & ~flags) == 0;
}

bool StreamNode(std::FILE* f, Node& node)
{
    const int fd = fileno(f);
    struct stat st;
    return fd >= 0 && StreamStatus(f, fd, st) && NodeOf(fd, st, node);
}

Sameness SharesBytes(const Node& a, const Node& b)
{
    const bool files = S_ISREG(a.st.st_mode) && S_ISREG(b.st.st_mode);
    if (IdOf(a.st) == IdOf(b.st)) {
        // One inode number may stand for two files where the numbers do
        // not name files.
        if (StackingOf(a) != Stacking::loose)
            return Sameness::same;
        return files && Alike(a.st, b.st) ? Sameness::same : Sameness::different;
    }
    // Two ranges of one disk that overlap: one device through two nodes, a
    // disk and its partition, two partitions that overlap.
    if (S_ISBLK(a.st.st_mode) && S_ISBLK(b.st.st_mode) && a.disk == b.disk && a.start < b.end &&
        b.start < a.end)
        return Sameness::same;
    // A loop device and its file, or two loop devices on one file.
    if (a.backed && (b.backed ? a.backing == b.backing : a.backing == IdOf(b.st)))
        return Sameness::same;
    if (b.backed && !a.backed && b.backing == IdOf(a.st))
        return Sameness::same;
    // A file seen through a stacked or remote file system has the size of
    // the file under it: across file systems, and within one whose inode
    // numbers do not name files (two names of one remote file may get two
    // numbers).
    if (files && a.st.st_size == b.st.st_size &&
        (a.st.st_dev != b.st.st_dev || StackingOf(a) == Stacking::loose) && Stacked(a, b))
        return Sameness::same;
    return Beneath(a, b);
}

namespace {

// Opens path for reading bytes, with its status in st.
std::FILE* OpenReading(const PathChar* path, struct stat& st)
{
    // Not waiting for a writer: a FIFO opens at once, and is then refused
    // for its size.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A directory may open for reading, but no byte of it can be read.
    // O_NONBLOCK means nothing to a regular file, and is left on it.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        (!S_ISREG(st.st_mode) && !ClearStatusFlags(fd, O_NONBLOCK))) {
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
    return f;
}

}  // namespace

std::FILE* OpenInput(const PathChar* path)
{
    struct stat st;
    std::FILE* const f = OpenReading(path, st);
    if (f != nullptr)
        run_files.input = {f, fileno(f), st};
    return f;
}

std::FILE* OpenOtherFile(const PathChar* path)
{
    struct stat st;
    return OpenReading(path, st);
}

bool InputChanged(std::FILE* input)
{
    const OpenedInput& opened = run_files.input;
    struct stat now;
    return input != nullptr && input == opened.stream && fileno(input) == opened.fd &&
           S_ISREG(opened.st.st_mode) && fstat(opened.fd, &now) == 0 &&
           now.st_dev == opened.st.st_dev && now.st_ino == opened.st.st_ino &&
           now.st_size != opened.st.st_size;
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
    if (!StreamNode(f, opened))
        return false;
    const char* name = path;
    char directory[PATH_MAX];
    if (stat(path, &st) != 0) {
        // No file there yet: the one the output would make goes into the
        // directory of its name, on that directory's file system, which
        // may lie on the input.
        if (errno != ENOENT || !DirectoryOf(path, directory) || stat(directory, &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return false;
        name = directory;
    }
    if (!NodeOf(-1, st, named))
        return false;
    named.path = name;
    return SharesBytes(opened, named) == Sameness::same;
}

bool IsStandardOutput(const PathChar* path)
{
    struct stat st;
    Node standard, named;
    bool counts;
    if (!StandardOutputNode(standard, counts) || !counts || stat(path, &st) != 0 ||
        !NodeOf(-1, st, named))
        return false;
    named.path = path;
    return SharesBytes(standard, named) == Sameness::same;
}

Clash OutputClash(std::FILE* input, OpenedFile output)
{
    struct stat st;
    Node opened, other;
    if (fstat(output, &st) != 0 || !NodeOf(output, st, opened))
        return Clash::unknown;
    // A stream with no file under it (made of functions) is no file on the
    // disk.
    if (fileno(input) >= 0) {
        if (!StreamNode(input, other))
            return Clash::unknown;
        switch (SharesBytes(other, opened)) {
        case Sameness::same:
            return Clash::input;
        case Sameness::unknown:
            return Clash::unknown;
        case Sameness::different:
            break;
        }
    }
    bool counts;
    if (!StandardOutputNode(other, counts))
        return Clash::unknown;
    if (!counts)
        return Clash::none;
    switch (SharesBytes(other, opened)) {
    case Sameness::same:
        return Clash::standard_output;
    case Sameness::unknown:
        return Clash::unknown;
    case Sameness::different:
        break;
    }
    return Clash::none;
}
