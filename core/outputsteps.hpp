// The host's steps of the output's life, which WriteOutput (output.cpp)
// alone takes, in this order; each host's file unit defines them. Nothing
// else calls them, so the guard cannot be left on or the stream leaked.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files.hpp"

// Puts the interruption guard in place, then creates name, or cuts it to
// nothing, for writing bytes only, guarded from the moment it exists. The
// stream on it, or nullptr when it cannot be opened or created; the guard
// is then ended, and nothing is left behind.
[[nodiscard]] std::FILE* CreateGuardedOutput(const PathChar* name);

// Reserves bytes of disk space for the output when it is a regular file,
// without changing its size. false only when the space cannot be had (the
// disk is full, a quota or the file size limit): a file system that cannot
// reserve space is no failure.
[[nodiscard]] bool ReserveOutput(std::FILE* destfile, std::uint64_t bytes);

// Once the stream is closed: discards the output unless keep, and ends
// the guard.
void EndOutputGuard(bool keep);
