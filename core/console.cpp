/*
 * Assembles each console line piece by piece, without joining the pieces first, and routes it by
 * one switch shared across calls.
 */
#include "console.hpp"

#include "consoletext.hpp"

namespace {

// The build tool's prefix; the programs leave it empty.
std::string_view error_prefix;
// Once true, it is never set back.
bool to_error_stream = false;

}  // namespace

void ConsoleLine(std::initializer_list<std::string_view> pieces)
{
    if (to_error_stream) {
        ErrorText(error_prefix);
        for (const std::string_view piece : pieces)
            ErrorText(piece);
        EndErrorLine();
        return;
    }
    for (const std::string_view piece : pieces)
        ConsoleText(piece);
    EndConsoleLine();
}

void ReadErrorLine(std::string_view input_noun, const char* name)
{
    // name turns into a string_view here, so it must not be null.
    ConsoleLine({"Error while reading ", input_noun, " <", name, ">."});
}

void ConsoleToErrorStream(std::string_view prefix)
{
    error_prefix = prefix;
    to_error_stream = true;
}
