// The command line of binlist-embed: GNU-style long options, the global
// ones anywhere, each asset's options before its INPUT.
#pragma once

#include <cstdint>
#include <vector>

#include "run.hpp"

// A file the command line names; path is nullptr where none is given.
struct NamedFile {
    const char* shown;
    const PathChar* path;
};

struct AssetOptions {
    const char* symbol;
    bool image;
    bool text;
    bool exported;
    std::uint64_t align;  // 0 where none is given
    const char* section;  // nullptr where none is given
    NamedFile header;
    NamedFile object;
    NamedFile input;
};

enum class Command : std::uint8_t { run, help, version, print_probe_source, format_of };

struct ToolOptions {
    Command command;
    NamedFile like;  // the probe, or with --format-of the object to name
    const char* expect_format;
    NamedFile depfile;
    NamedFile stamp;
    std::vector<AssetOptions> assets;
};

// Reads the arguments (argv as messages show them, paths as they go to
// the file system) into options. false, after one message line, on a
// usage error.
[[nodiscard]] bool ParseCommandLine(int argc, char** argv, const PathChar* const* paths,
                                    ToolOptions& options);

// The text --help prints.
extern const char* const help_text;
