// The names a directory holds, for the build tool's walk of a group of
// files: the one place that reads a directory, and that joins a directory
// and a name into a path the file questions take.
#pragma once

#include <string>
#include <string_view>

#include "filequery.hpp"

using PathString = std::basic_string<PathChar>;

// What a name of a directory is, its links followed; through_link says
// that the name itself is a symbolic link (or on Windows a reparse point).
enum class NodeKind : unsigned char { file, directory, other, missing };

struct DirectoryName {
    std::string_view name;  // UTF-8 on Windows; the name's own bytes elsewhere
    bool utf16_ok;          // false: Windows held a name that is not valid UTF-16
    NodeKind kind;
    bool through_link;
};

using DirectoryVisit = bool (*)(const DirectoryName& entry, void* context);

// Calls visit for each name dir holds, "." and ".." left out, in the
// order the file system gives (not a sorted one); stops when visit says
// false. false when the directory cannot be opened or read to its end.
[[nodiscard]] bool ReadDirectory(const PathChar* dir, DirectoryVisit visit, void* context);

// dir, a separator and relative (UTF-8, '/' between its parts), as the
// file questions take a path. false where relative cannot be converted.
[[nodiscard]] bool JoinPath(const PathChar* dir, std::string_view relative, PathString& path);
