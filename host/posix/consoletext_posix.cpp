#include <cstdio>

#include "consoletext.hpp"

void ConsoleText(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void EndConsoleLine()
{
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ErrorText(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void EndErrorLine()
{
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
