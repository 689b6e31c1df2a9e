// What the host units of every POSIX system share beyond filequery.hpp:
// the file questions on descriptors, which the output guard asks of the
// output it opened. filequery_posix.cpp defines what every POSIX host
// answers alike, out of the two questions at the end, which are each
// host's own.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "filequery.hpp"

[[nodiscard]] FileId IdOf(const struct stat& st);

// Clears the file status flags flags of the open file fd (O_NONBLOCK,
// with which a file was opened so as not to wait; O_APPEND).
[[nodiscard]] bool ClearStatusFlags(int fd, int flags);

// What a file is, as far as sharing bytes with another file goes.
struct Node {
    struct stat st;
    bool backed = false;  // a loop device, or a partition of one, with a file behind it
    FileId backing{};     // that file
    // A block device: the whole disk it is part of, and the range of that
    // disk it covers, in 512-byte sectors (a whole disk covers it all).
    dev_t disk = 0;
    std::uint64_t start = 0, end = 0;
};

// The node of the open stream f: for the input OpenInput opened, from the
// status it had then. false when it cannot be told.
[[nodiscard]] bool StreamNode(std::FILE* f, Node& node);

// Whether writing one changes what is read from the other.
[[nodiscard]] bool SharesBytes(const Node& a, const Node& b);

// Each POSIX host's own: Linux's in linux/filequery_linux.cpp, the
// others' in posix/node_posix.cpp.

// The node of st, the status of the open fd (or of a name, fd -1: a loop
// device is then not asked for its file). false when it cannot be told.
[[nodiscard]] bool NodeOf(int fd, const struct stat& st, Node& node);

// The size of the open block device fd, asked without moving its read
// position. false when the host cannot tell it.
[[nodiscard]] bool BlockDeviceBytes(int fd, std::int64_t& bytes);
