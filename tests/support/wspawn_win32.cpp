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
//   wspawn terminate NAME PROGRAM ARG...
//                              runs PROGRAM as run does, and once the file
//                              NAME holds more bytes than when PROGRAM
//                              began, ends it by TerminateProcess (its
//                              status then 9)
//   wspawn break NAME PROGRAM ARG...
//                              the same with Ctrl+Break, sent to every
//                              program of the console but this one; 5,
//                              and PROGRAM ended by TerminateProcess,
//                              where it cannot be sent (wine 8, or no
//                              console)
//   wspawn read NAME           exit status 0 when NAME opens for reading
//                              and a read of it succeeds, 1 when not
//   wspawn breaks              sends Ctrl+Break to every program of the
//                              console, this one among them: 6 when its
//                              own handler is called with it within 10 s,
//                              7 when it is not, 5 where it cannot be
//                              sent; a console that ends its programs at
//                              Ctrl+Break without calling their handlers
//                              (wine 10) ends this one with status 0
// Where NAME does not grow within 60 s, the status is 4.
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

BOOL WINAPI Spared(DWORD)
{
    return TRUE;
}

volatile LONG heard = -1;

BOOL WINAPI Heard(DWORD event)
{
    InterlockedExchange(&heard, static_cast<LONG>(event));
    return TRUE;
}

// The size of the file name, or 0 where there is none.
ULONGLONG SizeOf(const std::wstring& name)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Waits until the file name holds more than before, at most 60 s.
bool Begun(const std::wstring& name, ULONGLONG before)
{
    for (int look = 0; look < 60000; ++look) {
        if (SizeOf(name) > before)
            return true;
        Sleep(1);
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"exists") == 0)
        return GetFileAttributesW(Decoded(argv[2]).c_str()) != INVALID_FILE_ATTRIBUTES ? 0 : 1;
    if (argc == 3 && std::wcscmp(argv[1], L"read") == 0) {
        const HANDLE h = CreateFileW(Decoded(argv[2]).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        char block[16];
        DWORD got = 0;
        const bool read =
            h != INVALID_HANDLE_VALUE && ReadFile(h, block, sizeof block, &got, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        return read ? 0 : 1;
    }
    if (argc == 2 && std::wcscmp(argv[1], L"breaks") == 0) {
        if (!SetConsoleCtrlHandler(Heard, TRUE) || !GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
            return 5;
        for (int look = 0; look < 10000 && heard < 0; ++look)
            Sleep(1);
        return heard == CTRL_BREAK_EVENT ? 6 : 7;
    }
    int first = 2;
    HANDLE held = INVALID_HANDLE_VALUE;
    std::wstring watched;
    bool brk = false;
    const bool ends = argc >= 4 && (std::wcscmp(argv[1], L"terminate") == 0 ||
                                    std::wcscmp(argv[1], L"break") == 0);
    if (ends) {
        watched = Decoded(argv[2]);
        first = 3;
        if (std::wcscmp(argv[1], L"break") == 0) {
            brk = true;
            SetConsoleCtrlHandler(Spared, TRUE);
        }
    } else if (argc >= 4 && std::wcscmp(argv[1], L"hold") == 0) {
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
    const ULONGLONG before = ends ? SizeOf(watched) : 0;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &child))
        return 3;
    if (ends) {
        const bool begun = Begun(watched, before);
        const bool sent = begun && brk && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
        if (!sent)
            TerminateProcess(child.hProcess, 9);
        if (!begun || (brk && !sent)) {
            WaitForSingleObject(child.hProcess, INFINITE);
            return begun ? 5 : 4;
        }
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 3;
    GetExitCodeProcess(child.hProcess, &status);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return static_cast<int>(status);
}
