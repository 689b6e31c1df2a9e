// Console lines: every line a program's run writes goes to standard
// output, never to the error stream. The build tool's go to the error
// stream, each after its name (ConsoleToErrorStream).
#pragma once

#include <initializer_list>
#include <string_view>

// Writes one console line: the pieces in order, a line end, then a flush.
void ConsoleLine(std::initializer_list<std::string_view> pieces);

// Writes the line of an input that could not be read; input_noun is
// "sourcefile" or "exefile".
void ReadErrorLine(std::string_view input_noun, const char* name);

// From here on, every console line goes to the error stream, after
// prefix (which must outlive the run): the build tool calls it first.
void ConsoleToErrorStream(std::string_view prefix);
