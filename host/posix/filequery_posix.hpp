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
    int fd = -1;                 // the open file, or -1 for a node of a name
    const char* path = nullptr;  // that name, where it is one
    bool backed = false;         // a loop device, or a partition of one, with a file behind it
    FileId backing{};            // that file
    // A block device: the whole disk it is part of, and the range of that
    // disk it covers, in 512-byte sectors (a whole disk covers it all).
    dev_t disk = 0;
    std::uint64_t start = 0, end = 0;
};

// The node of the open stream f: for the input OpenInput opened, from the
// status it had then. false when it cannot be told.
[[nodiscard]] bool StreamNode(std::FILE* f, Node& node);

enum class Sameness {
    different,
    same,     // writing one changes what is read from the other
    unknown,  // it could not be told; the output must not be touched
};

// Whether writing one changes what is read from the other: the same
// file, two ranges of one disk that overlap, a loop device and its file,
// a file and the file a stacked file system shows under it, or one whose
// bytes lie beneath the other's file system (Beneath).
[[nodiscard]] Sameness SharesBytes(const Node& a, const Node& b);

// Whether input, a regular file that OpenInput opened and that is still
// open, is no longer the size it was then. false for a stream OpenInput
// did not open last: what it held of an input since closed may name
// another file now, whose descriptor may even be the output's.
[[nodiscard]] bool InputChanged(std::FILE* input);

// Each POSIX host's own: Linux's in linux/filequery_linux.cpp, the
// others' in posix/node_posix.cpp.

// The node of st, the status of the open fd (or of a name, fd -1: a loop
// device is then not asked for its file). false when it cannot be told.
[[nodiscard]] bool NodeOf(int fd, const struct stat& st, Node& node);

// What the inode numbers of a node's file system tell of its files.
enum class Stacking {
    plain,    // its device and inode number name one file
    overlay,  // an overlay: a file shows another file's bytes and keeps its inode number
    loose,    // FUSE, NFS, SMB, 9p and the like: an inode number may name another file
    unknown,  // the host cannot tell
};
[[nodiscard]] Stacking StackingOf(const Node& node);

// The files whose bytes an overlay's file shows: its upper file once it
// is copied up, else its lower one (both where the upper one may hold its
// metadata alone). false when they cannot be told.
struct Shown {
    FileId file[2];
    int count = 0;
};
[[nodiscard]] bool ShownFiles(const Node& node, Shown& shown);

// Whether the bytes of one lie beneath the other's file system, or in a
// file or device under both: a file in a file system on a loop device or
// a partition and that device, its disk or its image; a loop device over
// another, to the end of the chain; the devices under device-mapper and
// md. unknown when the devices under one cannot be told.
[[nodiscard]] Sameness Beneath(const Node& a, const Node& b);

// The size of the open block device fd, asked without moving its read
// position. false when the host cannot tell it.
[[nodiscard]] bool BlockDeviceBytes(int fd, std::int64_t& bytes);
