// The file questions, the two streams and the interruption guard on
// Windows. Names arrive and are echoed in UTF-8 and go to the wide calls
// as UTF-16, so every name that Windows can store works. A file's identity
// is its volume serial number and file index.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "files.hpp"
#include "outputsteps.hpp"
#include "run.hpp"

namespace {

// The longest path the wide calls take, with its NUL.
constexpr int max_wide_path = 32768;

// name in UTF-16 in wide; false when it is not valid UTF-8 or too long.
bool Wide(const char* name, wchar_t (&wide)[max_wide_path])
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, max_wide_path) > 0;
}

bool IdOf(HANDLE h, FileId& id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return false;
    id = {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    return true;
}

// The identity of the file a path names, through links (follow) or not.
bool IdOfPath(const wchar_t* path, bool follow, FileId& id)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, flags, nullptr);
    const bool known = IdOf(h, id);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return known;
}

HANDLE HandleOf(std::FILE* f)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

// The output while it is open: a handle of the disk file written, of its
// own, or INVALID_HANDLE_VALUE when there is nothing to discard. The
// console handler runs on a thread of its own; the lock decides whether it
// or the main thread has the output.
SRWLOCK guard_lock = SRWLOCK_INIT;
HANDLE guard_file = INVALID_HANDLE_VALUE;

// Cuts the incomplete output to nothing, so that no name of it holds half
// a listing, then marks it for deletion: it goes when its last handle is
// closed. A link to it is not deleted, as the handle is the file's.
void Discard()
{
    if (guard_file == INVALID_HANDLE_VALUE)
        return;
    FILE_END_OF_FILE_INFO end = {};
    SetFileInformationByHandle(guard_file, FileEndOfFileInfo, &end, sizeof end);
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(guard_file, FileDispositionInfo, &gone, sizeof gone);
}

// Ctrl+C, Ctrl+Break and closing the console: once the main thread has
// let go of the output, the incomplete one is discarded and the process
// ends with the status Windows gives an interrupted program. The lock is
// never let go: the process ends holding it.
BOOL WINAPI OnInterrupt(DWORD)
{
    AcquireSRWLockExclusive(&guard_lock);
    Discard();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// Creates the file at wide, or cuts it to nothing, for writing only and
// open to deletion while it is written. With the right to delete it where
// that is given; else it can only be cut.
HANDLE CreateOutputFile(const wchar_t* wide)
{
    for (const DWORD access : {DWORD{GENERIC_WRITE | DELETE}, DWORD{GENERIC_WRITE}}) {
        const HANDLE h = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED)
            return h;
    }
    return INVALID_HANDLE_VALUE;
}

// Opens the output with the lock held, so that an interruption finds it
// either not yet created or guarded; the stream on it, or nullptr.
std::FILE* OpenGuarded(const wchar_t* wide)
{
    const HANDLE h = CreateOutputFile(wide);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    if (GetFileType(h) == FILE_TYPE_DISK &&
        !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &guard_file, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        guard_file = h;
        Discard();
        guard_file = INVALID_HANDLE_VALUE;
        CloseHandle(h);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* const stream = _fdopen(fd, "wb");
    if (stream == nullptr)
        _close(fd);
    return stream;
}

}  // namespace

std::FILE* OpenInput(const char* path)
{
    static wchar_t wide[max_wide_path];
    // A directory does not open as a stream here.
    return Wide(path, wide) ? _wfopen(wide, L"rb") : nullptr;
}

std::int32_t FileLength(std::FILE* f)
{
    struct _stat64 st;
    return _fstat64(_fileno(f), &st) == 0 ? LengthOf(st.st_size) : -1;
}

bool IsSameFile(std::FILE* f, const char* path)
{
    static wchar_t wide[max_wide_path];
    FileId open, named;
    return Wide(path, wide) && IdOf(HandleOf(f), open) && IdOfPath(wide, true, named) &&
           open == named;
}

bool IsStandardOutput(const char* path)
{
    static wchar_t wide[max_wide_path];
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    FileId console, named;
    return out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_DISK &&
           Wide(path, wide) && IdOf(out, console) && IdOfPath(wide, true, named) &&
           console == named;
}

void IgnoreWriteSignals()
{
    // A failed write on Windows returns its error; no signal ends the run.
}

std::FILE* CreateGuardedOutput(const char* name)
{
    static wchar_t wide[max_wide_path];
    if (!Wide(name, wide))
        return nullptr;
    // In place before the output exists; until it does, an interruption has
    // nothing to discard.
    SetConsoleCtrlHandler(OnInterrupt, TRUE);
    AcquireSRWLockExclusive(&guard_lock);
    std::FILE* const stream = OpenGuarded(wide);
    ReleaseSRWLockExclusive(&guard_lock);
    if (stream == nullptr)
        EndOutputGuard(false);
    return stream;
}

bool ReserveOutput(std::FILE* destfile, std::uint64_t bytes)
{
    const HANDLE h = HandleOf(destfile);
    if (bytes == 0 || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return true;
    // Space set aside without moving the end of the file.
    FILE_ALLOCATION_INFO allocation;
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes);
    if (SetFileInformationByHandle(h, FileAllocationInfo, &allocation, sizeof allocation))
        return true;
    const DWORD error = GetLastError();
    return error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL;
}

void EndOutputGuard(bool keep)
{
    AcquireSRWLockExclusive(&guard_lock);
    if (!keep)
        Discard();
    if (guard_file != INVALID_HANDLE_VALUE)
        CloseHandle(guard_file);
    guard_file = INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&guard_lock);
    SetConsoleCtrlHandler(OnInterrupt, FALSE);
}

int ConvertRunWide(const ProgramVariant& program, int nargs, wchar_t** argv)
{
    // The arguments in UTF-8: a command line holds at most 32767 UTF-16
    // units, each at most 3 bytes of UTF-8, and at most 16384 arguments.
    static char text[3 * 32768 + 16384];
    static char* args[16384 + 1];
    std::size_t used = 0;
    int n = 0;
    for (; n < nargs && n < 16384; ++n) {
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, argv[n], -1, text + used,
                                static_cast<int>(sizeof text - used), nullptr, nullptr);
        if (bytes <= 0)
            break;
        args[n] = text + used;
        used += static_cast<std::size_t>(bytes);
    }
    args[n] = nullptr;
    return ConvertRun(program, n, args);
}
