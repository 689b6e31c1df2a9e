// What a POSIX system other than Linux tells of a file
// (filequery_posix.hpp): POSIX calls only, so a block device is one disk
// of its own, with no partitions and no file behind it seen, and its size
// is not known in advance.
#include <sys/stat.h>

#include <cstdint>
#include <limits>

#include "filequery_posix.hpp"

bool NodeOf(int, const struct stat& st, Node& node)
{
    node = Node{};
    node.st = st;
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
