// For the Windows tests: hands a program names that are not valid UTF-16,
// which no shell can type. In every argument, {XXXX} stands for the one
// UTF-16 unit of hex value XXXX.
//   wspawn run PROGRAM ARG...  runs PROGRAM with the ARGs and exits with
//                              its exit status
//   wspawn exists NAME         exit status 0 when a file of exactly that
//                              name exists, 1 when not
//   wspawn hold NAME PROGRAM ARG...
//                              holds NAME open for reading, sharing reading
//                              and writing but not deletion, as a log
//                              viewer or msvcrt's fopen(NAME, "r") does,
//                              while it runs PROGRAM as run does
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Decoded(const wchar_t* arg)
{
    std::wstring out;
    for (const wchar_t* p = arg; *p != L'\0'; ++p) {
        unsigned value = 0;
        int used = 0;
        if (*p == L'{' && std::swscanf(p, L"{%4x}%n", &value, &used) == 1 && used == 6) {
            out += static_cast<wchar_t>(value);
            p += used - 1;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"exists") == 0)
        return GetFileAttributesW(Decoded(argv[2]).c_str()) != INVALID_FILE_ATTRIBUTES ? 0 : 1;
    int first = 2;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (argc >= 4 && std::wcscmp(argv[1], L"hold") == 0) {
        held =
            CreateFileW(Decoded(argv[2]).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE)
            return 3;
        first = 3;
    } else if (argc < 3 || std::wcscmp(argv[1], L"run") != 0) {
        return 2;
    }
    // Each argument in double quotes: the tests' names hold no quote and
    // end in no backslash.
    std::wstring line;
    for (int k = first; k < argc; ++k)
        line += (k > first ? L" \"" : L"\"") + Decoded(argv[k]) + L"\"";
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &child))
        return 3;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 3;
    GetExitCodeProcess(child.hProcess, &status);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return static_cast<int>(status);
}
