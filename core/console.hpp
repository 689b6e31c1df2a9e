// Console lines: every line a run writes goes to standard output, never to
// the error stream.
#pragma once

#include <initializer_list>
#include <string_view>

// Writes one console line: the pieces in order, a line end, then a flush.
void ConsoleLine(std::initializer_list<std::string_view> pieces);

// Writes the line of an input that could not be read; input_noun is
// "sourcefile" or "exefile".
void ReadErrorLine(std::string_view input_noun, const char* name);
