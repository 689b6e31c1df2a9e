// What a POSIX system other than Linux tells of a file
// (filequery_posix.hpp): POSIX calls only, so a block device is one disk
// of its own, with no partitions and no file behind it seen, its size is
// not known in advance, nothing is seen beneath a file system, and a
// file system's kind is not told.
#include <sys/stat.h>

#include <cstdint>
#include <limits>

#include "filequery_posix.hpp"

bool NodeOf(int fd, const struct stat& st, Node& node)
{
    node = Node{};
    node.st = st;
    node.fd = fd;
    if (S_ISBLK(st.st_mode)) {
        // Every node of the device covers all of it.
        node.disk = st.st_rdev;
        node.start = 0;
        node.end = std::numeric_limits<std::uint64_t>::max();
    }
    return true;
}

bool BlockDeviceBytes(int, std::int64_t&)
{
    return false;
}

Stacking StackingOf(const Node&)
{
    return Stacking::unknown;
}

bool ShownFiles(const Node&, Shown&)
{
    return false;
}

Sameness Beneath(const Node&, const Node&)
{
    return Sameness::different;
}
