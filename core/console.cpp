/*
 * Passes console lines to the host's calls piece by piece, without joining them.
 */
#include "console.hpp"

#include "consoletext.hpp"

void ConsoleLine(std::initializer_list<std::string_view> pieces)
{
    for (const std::string_view piece : pieces)
        ConsoleText(piece);
    // An empty list still gives a blank line.
    EndConsoleLine();
}

void ReadErrorLine(std::string_view input_noun, const char* name)
{
    ConsoleLine({"Error while reading ", input_noun, " <", name, ">."});
}
