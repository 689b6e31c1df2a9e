// The file questions, the two streams, the interruption guard and the
// console text on Windows. Names go to the wide calls exactly as the
// program received them, so every name that Windows can store works, even
// one that is not valid UTF-16. A file's identity is its volume serial
// number and file index.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "files.hpp"
#include "outputsteps.hpp"

namespace {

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

// Standard output when it is a console, or nullptr.
HANDLE ConsoleOutput()
{
    static const HANDLE console = [] {
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode;
        return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)
                   ? out
                   : nullptr;
    }();
    return console;
}

}  // namespace

std::FILE* OpenInput(const PathChar* path)
{
    // A directory does not open as a stream here.
    return _wfopen(path, L"rb");
}

std::int32_t FileLength(std::FILE* f)
{
    struct _stat64 st;
    return _fstat64(_fileno(f), &st) == 0 ? LengthOrMinusOne(st.st_size) : -1;
}

bool IsSameFile(std::FILE* f, const PathChar* path)
{
    FileId open, named;
    return IdOf(HandleOf(f), open) && IdOfPath(path, true, named) && open == named;
}

bool IsStandardOutput(const PathChar* path)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    FileId console, named;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_DISK ||
        !IdOfPath(path, true, named))
        return false;
    if (IdOf(out, console))
        return console == named;
    // wine hands a program started from a Unix shell a standard output on
    // which only the file index can be asked (FileIdInfo, Windows 8 on),
    // with its volume read as 0: there the index alone decides.
    struct {
        ULONGLONG volume;
        unsigned char index[16];
    } id;
    constexpr auto file_id_info = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
    std::uint64_t low, high;
    if (!GetFileInformationByHandleEx(out, file_id_info, &id, sizeof id))
        return false;
    std::memcpy(&low, id.index, sizeof low);
    std::memcpy(&high, id.index + 8, sizeof high);
    return id.volume == 0 && high == 0 && low == named.index;
}

void ConsoleText(std::string_view text)
{
    const HANDLE console = ConsoleOutput();
    if (console == nullptr) {
        std::fwrite(text.data(), 1, text.size(), stdout);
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

void EndConsoleLine()
{
    if (const HANDLE console = ConsoleOutput()) {
        DWORD written;
        WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
        return;
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void IgnoreWriteSignals()
{
    // A failed write on Windows returns its error; no signal ends the run.
}

std::FILE* CreateGuardedOutput(const PathChar* name)
{
    // In place before the output exists; until it does, an interruption has
    // nothing to discard.
    SetConsoleCtrlHandler(OnInterrupt, TRUE);
    AcquireSRWLockExclusive(&guard_lock);
    std::FILE* const stream = OpenGuarded(name);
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
