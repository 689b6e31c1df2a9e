#include "console.hpp"

#include <cstdio>

void ConsoleLine(std::initializer_list<std::string_view> pieces)
{
    for (const std::string_view piece : pieces)
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ReadErrorLine(std::string_view input_word, const char* name)
{
    ConsoleLine({"Error while reading ", input_word, " <", name, ">."});
}
