// The Windows entry: wmain hands the arguments over in UTF-16. The run
// shows them in UTF-8 and gives them to the file system as they came, so
// a name that is not valid UTF-16 still names its own file; only the
// console text shows such a unit as U+FFFD. Ctrl+C is guarded from the
// first moment of the run.
#include <windows.h>

#include <cstddef>

#include "outputguard_win32.hpp"
#include "run.hpp"

int ConvertRunWide(const ProgramVariant& program, int nargs, wchar_t** argc)
{
    GuardInterruptions();
    // A command line holds at most 32767 UTF-16 units, each at most 3
    // bytes of UTF-8, and at most 16384 arguments.
    static char text[3 * 32768 + 16384];
    static char* shown[16384 + 1];
    std::size_t used = 0;
    int n = 0;
    for (; n < nargs && n < 16384; ++n) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, argc[n], -1, text + used,
                                static_cast<int>(sizeof text - used), nullptr, nullptr);
        if (bytes <= 0)
            break;
        shown[n] = text + used;
        used += static_cast<std::size_t>(bytes);
    }
    shown[n] = nullptr;
    return ConvertRun(program, n, shown, argc);
}
