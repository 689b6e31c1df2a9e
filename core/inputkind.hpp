// What a kind of input brings to the run: the word its messages use, its
// size test and the step that finds the bytes to list in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

// A header step moves srcfile to the first byte to list and turns flen into
// the number of bytes to list. On failure it has written its message line.
using HeaderStep = bool (*)(std::FILE* srcfile, const char* name, std::int32_t& flen);

struct InputKind {
    std::string_view noun;          // "sourcefile" or "exefile", in messages
    std::string_view size_message;  // the line when the size test fails
    std::int32_t min_length;        // the shortest input that passes the size test
    HeaderStep header_step;         // nullptr when the whole input is listed
};

// Any non-empty file, listed whole.
extern const InputKind plain_file;
