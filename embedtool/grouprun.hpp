// The run of binlist-embed for a group of files (--group): the walk, the
// group's bytes, its index and header, the object of its bytes, and the
// dependency file that names every file and directory read.
#pragma once

#include "filequery.hpp"

// Whether the command line asks for a group (holds --group).
[[nodiscard]] bool IsGroupRun(int argc, char** argv);

// The whole run of a group; the exit status.
[[nodiscard]] int GroupRun(int argc, char** argv, const PathChar* const* paths);
