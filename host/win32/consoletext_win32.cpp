// Console text on Windows: on a console through the wide-character
// interface; to a pipe or a file as UTF-8 bytes, with no text translation,
// so that only the line end the run asks for becomes CR LF.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "consoletext.hpp"

namespace {

// The standard handle which when it is a console, or nullptr.
HANDLE ConsoleOf(DWORD which)
{
    const HANDLE out = GetStdHandle(which);
    DWORD mode;
    return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)
               ? out
               : HANDLE{nullptr};
}

// Standard output when it is a console, or nullptr.
HANDLE ConsoleOutput()
{
    static const HANDLE console = ConsoleOf(STD_OUTPUT_HANDLE);
    return console;
}

// The error stream when it is a console, or nullptr.
HANDLE ConsoleError()
{
    static const HANDLE console = ConsoleOf(STD_ERROR_HANDLE);
    return console;
}

// Writes to stream with no text translation, so that a line feed inside a
// name reaches a pipe or a file as the one byte it is. Set before each
// write: a descriptor put in place of the stream meanwhile brings its own
// mode.
void WriteBinary(std::string_view text, std::FILE* stream)
{
    if (_fileno(stream) >= 0)
        _setmode(_fileno(stream), _O_BINARY);
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Writes text as part of a line on console, or on stream where that is
// no console.
void LineText(std::string_view text, HANDLE console, std::FILE* stream)
{
    if (console == nullptr) {
        WriteBinary(text, stream);
        return;
    }
    // In slices that end between two UTF-8 sequences, each of which turns
    // into at most as many UTF-16 units as it has bytes.
    constexpr std::size_t slice = 8192;
    static wchar_t wide[slice];
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), slice);
        while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        if (n == 0)
            n = std::min(text.size(), slice);
        const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(n), wide,
                                              static_cast<int>(slice));
        DWORD written;
        if (units > 0)
            WriteConsoleW(console, wide, static_cast<DWORD>(units), &written, nullptr);
        text.remove_prefix(n);
    }
}

// Ends the line on console, or on stream, which is then flushed.
void EndLine(HANDLE console, std::FILE* stream)
{
    if (console != nullptr) {
        DWORD written;
        WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
        return;
    }
    WriteBinary("\r\n", stream);
    std::fflush(stream);
}

}  // namespace

void ConsoleText(std::string_view text)
{
    LineText(text, ConsoleOutput(), stdout);
}

void EndConsoleLine()
{
    EndLine(ConsoleOutput(), stdout);
}

void ErrorText(std::string_view text)
{
    LineText(text, ConsoleError(), stderr);
}

void EndErrorLine()
{
    EndLine(ConsoleError(), stderr);
}
