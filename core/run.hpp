// The run shared by all four programs: banner, arguments, input checks,
// output, listing, and the one closing console line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "filequery.hpp"
#include "inputkind.hpp"
#include "notation.hpp"
#include "output.hpp"

// The exit status of every program.
constexpr int status_ready = 0;   // after "Ready!!!"
constexpr int status_failed = 1;  // after any error message
constexpr int status_usage = 2;   // after the usage line

// What one program fixes; everything else is the same in all four.
struct ProgramVariant {
    std::string_view usage;    // the usage line
    const InputKind* input;    // what it takes, and what it lists of it
    const Notation* notation;  // its notation and listing format, which it is built with
    bool closing_line;         // one more line end after the last DB row
};

// A file named on the command line: as the messages show it, and as it
// goes to the file system.
struct FileName {
    const char* shown;
    const PathChar* path;
};

// The checks on the input and its output, in the order of the run, each
// writing its one message line when it fails; the build tool runs the
// same ones on each of its inputs.

// Opens the input; nullptr, after its message, when it cannot be opened.
[[nodiscard]] std::FILE* OpenCheckedInput(const InputKind& input, const FileQuestions& files,
                                          FileName src);

// The checks on the opened input: its length, then the header step of its
// kind. On success srcfile stands on the first byte to list and flen holds
// the number of bytes to list.
[[nodiscard]] bool CheckInput(const InputKind& input, const FileQuestions& files,
                              std::FILE* srcfile, const char* shown, std::int32_t& flen);

// Whether dest, by its name, is neither the open input nor what standard
// output writes to; the output guard decides it again on the opened file.
[[nodiscard]] bool CheckOutputName(const InputKind& input, const FileQuestions& files,
                                   std::FILE* srcfile, FileName src, FileName dest);

// The end of an output's life, or of an output refused before it was
// opened: the one message line of a failure, and the exit status.
[[nodiscard]] int ReportOutput(OutputStatus status, const InputKind& input, FileName src,
                               FileName dest);

// The run once the input has passed every check: creates dest, writes the
// listing of flen bytes from srcfile into it and closes it, the output
// being discarded on any failure or interruption (WriteOutput). On a
// failure it writes the one message line, once the output is gone.
// srcfile stays open. Returns the exit status.
[[nodiscard]] int ListToOutput(const ProgramVariant& program, std::FILE* srcfile, FileName src,
                               FileName dest, std::int32_t flen);

// The whole life of one program: argc is the argument vector as the
// messages show it, paths the same arguments as they go to the file
// system; the questions about the files go to files (the host's, but in
// tests). Returns the exit status.
[[nodiscard]] int ConvertRun(const ProgramVariant& program, const FileQuestions& files, int nargs,
                             char** argc, const PathChar* const* paths);

#ifdef _WIN32
// Windows hands the arguments over in UTF-16 (wmain): the run shows them
// in UTF-8 (ShownArguments) and gives them to the file system as they
// came. Ctrl+C is guarded from its first moment.
[[nodiscard]] int ConvertRunWide(const ProgramVariant& program, int nargs, wchar_t** argc);

// The entry point of the program whose record is program.
#define BINLIST_MAIN(program)                        \
    int wmain(int nargs, wchar_t** argc)             \
    {                                                \
        return ConvertRunWide(program, nargs, argc); \
    }
#else
// The entry point of the program whose record is program.
#define BINLIST_MAIN(program)                                               \
    int main(int nargs, char** argc)                                        \
    {                                                                       \
        return ConvertRun(program, host_file_questions, nargs, argc, argc); \
    }
#endif
