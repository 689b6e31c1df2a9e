// The index of a group: the compiled C table of its files (the source the
// build compiles beside the group's bytes) and the header that declares
// the group for C and C++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "group.hpp"

struct GroupIndex {
    std::string_view name;  // the group's, the prefix of its C names
    const std::vector<GroupEntry>* entries;
    std::uint64_t total;  // the length of the group's bytes
    bool text;            // each entry's bytes have a 0 after them
    bool exported;        // declared for the users of a shared library
};

// The C source of the index: the names, the offsets and the lengths in
// constant tables, and the lookups; C89, and C++ as well.
[[nodiscard]] std::string IndexSourceText(const GroupIndex& index);

// The header: the C declarations of the bytes, of each entry's array and
// size, and of the lookups; in C++20, the index as constant expressions
// and views of the bytes.
[[nodiscard]] std::string GroupHeaderText(const GroupIndex& index);

// The C++20 views of one asset's array, for its header: the bytes as a
// std::span of length bytes, and with text a std::string_view without the
// 0 after them; nothing before C++20, and nothing where the library has no
// <span> (a compiler for a target without one).
[[nodiscard]] std::string AssetViewsText(std::string_view symbol, std::uint64_t length, bool text);
