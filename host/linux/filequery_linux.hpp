// What the Linux host units share beyond filequery.hpp: the file
// questions on descriptors, which the output guard asks of the output it
// opened. Defined in filequery_linux.cpp.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "filequery.hpp"

[[nodiscard]] FileId IdOf(const struct stat& st);

// Clears O_NONBLOCK, with which a file was opened so as not to wait.
[[nodiscard]] bool Blocking(int fd);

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

// The node of st, the status of the open fd (or of a name, fd -1: a loop
// device is then not asked for its file). false when it cannot be told.
[[nodiscard]] bool NodeOf(int fd, const struct stat& st, Node& node);

// The node of the open stream f: for the input OpenInput opened, from the
// status it had then. false when it cannot be told.
[[nodiscard]] bool StreamNode(std::FILE* f, Node& node);

// Whether writing one changes what is read from the other.
[[nodiscard]] bool SharesBytes(const Node& a, const Node& b);
