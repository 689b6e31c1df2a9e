// A group of files under one name: the walk of a directory (or the list
// of its files), the order of the entries, and the C name each entry gets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "directory.hpp"

// Where the files of a group come from: the files of dir that the
// patterns match (every file that is neither hidden nor a backup where
// none is given), in its subdirectories too where recursive; or the files
// listed, by their paths relative to dir.
struct GroupSource {
    NamedFile dir;
    bool recursive;
    std::vector<std::string_view> globs;
    std::vector<std::string_view> files;
};

// One file of the group.
struct GroupEntry {
    std::string name;      // the path relative to the directory: UTF-8, '/' between its parts
    std::string shown;     // the path as messages and the dependency file show it
    PathString path;       // the path as the file questions take it
    std::string cname;     // the C name of its bytes
    std::uint64_t length;  // its bytes (with an image, the image's), without a text's 0
    std::uint64_t offset;  // where they begin in the group's bytes
    long data_start;       // where they begin in the file
};

// Whether name (one part of a path) matches the pattern: '*' any bytes,
// '?' one byte, "[...]" one of a set ('!' or '^' first for its
// complement, a-z for a range), '\' the next byte as it is. A name that
// begins with '.' is matched only by a pattern that begins with '.'.
[[nodiscard]] bool GlobMatch(std::string_view pattern, std::string_view name);

// Whether a name is left out of a walk with no pattern: hidden (".x"), or
// an editor's backup ("x~", "#x#").
[[nodiscard]] bool HiddenOrBackup(std::string_view name);

// The entries of the group, sorted by the bytes of their names, and the
// directories read, for the dependency file, with their identities. false
// after one message line.
[[nodiscard]] bool CollectGroup(const GroupSource& source, std::vector<GroupEntry>& entries,
                                std::vector<std::string>& directories,
                                std::vector<FileId>& directory_ids);

// The C name of a relative path, after prefix and '_': letters and digits
// as they are, each byte that is not ASCII as xHH (its hexadecimal value),
// every other byte ('/', '.', '-', ' ', '_', ...) as '_', with each run of
// '_' made one and none at either end. Empty when nothing is left.
[[nodiscard]] std::string EncodedName(std::string_view relative);

// The names the group's own declarations take, after prefix and '_'.
extern const std::string_view group_own_names[6];

// Gives each entry its C name, and refuses two entries whose C names (the
// array's or the size's) are one, or meet one of the group's own names.
// false after one message line.
[[nodiscard]] bool NameGroup(std::string_view prefix, std::vector<GroupEntry>& entries);
