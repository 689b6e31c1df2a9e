// The header that declares an asset's array and its size for C and C++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HeaderSpec {
    std::string_view symbol;
    std::string_view input;  // the input's name as given, for the first line
    std::string_view guard;  // the name between BINLIST_EMBED_ and _H
    std::uint64_t length;    // the array's length, the 0 of a text included
    std::uint64_t align;     // 0 where none is asked
    bool exported;           // declared for a shared library's users
    bool text = false;       // a 0 after the bytes, which the C++ views leave out
};

// The header's text.
[[nodiscard]] std::string HeaderText(const HeaderSpec& spec);

// The guard's name of a header file: the file's name without its
// extension, each character that cannot be part of a C name made '_'.
[[nodiscard]] std::string HeaderGuard(std::string_view header_path);
