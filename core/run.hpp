// The run shared by all four programs: banner, arguments, input checks,
// output, listing, and the one closing console line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

// Exit statuses of every program.
constexpr int EXIT_READY = 0;    // after "Ready!!!"
constexpr int EXIT_ERROR = 1;    // after any error message
constexpr int EXIT_USAGE = 2;    // after the usage line

// A header step moves srcfile to the first byte to list and turns flen into
// the number of bytes to list. On failure it has written its message line.
using HeaderStep = bool (*)(std::FILE* srcfile, const char* name, std::int32_t& flen);

enum class ListingFormat { carray, dblist };

// What one program fixes; everything else is the same in all four.
struct ProgramVariant {
    std::string_view usage;        // the usage line
    std::string_view inputword;    // "sourcefile" or "exefile", in messages
    std::string_view sizemessage;  // the message of the size test
    std::int32_t minsize;          // the size test passes when flen > minsize
    HeaderStep headerstep;         // nullptr when the whole input is listed
    ListingFormat format;
    bool closingline;              // one more line end after the last DB row
};

// Writes one console line to standard output: the pieces in order, a line
// feed, then a flush.
void ConsoleLine(std::initializer_list<std::string_view> pieces);

// Writes the console line of an input that could not be read; inputword is
// "sourcefile" or "exefile".
void ReadErrorLine(std::string_view inputword, const char* name);

// The length of the open file in bytes, or -1 when it cannot be told or
// does not fit in 32 signed bits.
[[nodiscard]] std::int32_t FileLength(std::FILE* f);

// The run from a newly created output on: writes the listing, closes the
// output, then the input, and writes the closing console line. removable
// tells that destname is a regular file, removed when the listing cannot
// be completed.
[[nodiscard]] int ListAndClose(const ProgramVariant& variant, std::FILE* srcfile,
                               const char* srcname, std::FILE* destfile, const char* destname,
                               bool removable, std::int32_t flen);

// The whole life of one program; returns its exit status.
[[nodiscard]] int ConvertRun(const ProgramVariant& variant, int nargs, char** argc);
