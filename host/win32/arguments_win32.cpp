// The arguments as the messages show them: wmain hands them over in
// UTF-16, and the run gives them to the file system as they came, so a
// name that is not valid UTF-16 still names its own file; only the
// console text shows such a unit as U+FFFD.
#include <windows.h>

#include <cstddef>

#include "arguments.hpp"

char** ShownArguments(int nargs, wchar_t** argc, int& shown)
{
    // A command line holds at most 32767 UTF-16 units, each at most 3
    // bytes of UTF-8, and at most 16384 arguments.
    static char text[3 * 32768 + 16384];
    static char* arguments[16384 + 1];
    std::size_t used = 0;
    int n = 0;
    for (; n < nargs && n < 16384; ++n) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, argc[n], -1, text + used,
                                static_cast<int>(sizeof text - used), nullptr, nullptr);
        if (bytes <= 0)
            break;
        arguments[n] = text + used;
        used += static_cast<std::size_t>(bytes);
    }
    arguments[n] = nullptr;
    shown = n;
    return arguments;
}
