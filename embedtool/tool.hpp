// The run of binlist-embed: the command line, the probe, then for each
// asset the checks on its input, its header and its object, and last the
// dependency file and the stamp.
#pragma once

#include "filequery.hpp"

// The whole run: argv as the messages show the arguments, paths as they
// go to the file system. Returns the exit status.
[[nodiscard]] int EmbedRun(int argc, char** argv, const PathChar* const* paths);

#ifdef _WIN32
// The run of UTF-16 arguments (wmain).
[[nodiscard]] int EmbedRunWide(int argc, wchar_t** argv);
#endif
