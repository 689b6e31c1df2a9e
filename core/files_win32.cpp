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

// Marks the file at path for deletion if it is still the file id, not
// following a link in its last part. The file goes when its last handle
// is closed.
void RemoveIfStillThere(const OutputFile& out)
{
    static wchar_t path[max_wide_path];
    if (!out.removable || !Wide(out.path, path))
        return;
    const HANDLE h = CreateFileW(
        path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    FileId now;
    if (IdOf(h, now) && now == out.id) {
        FILE_DISPOSITION_INFO gone = {TRUE};
        SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
}

// The output that an interruption removes; set only while it is guarded.
std::atomic<const OutputFile*> guarded{nullptr};

// Ctrl+C, Ctrl+Break and closing the console: the incomplete output goes,
// then the default handler ends the process as it would have.
BOOL WINAPI OnInterrupt(DWORD)
{
    if (const OutputFile* out = guarded.load())
        RemoveIfStillThere(*out);
    return FALSE;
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

bool OpenOutput(const char* name, OutputFile& out)
{
    static wchar_t wide[max_wide_path];
    out.stream = nullptr;
    out.name = name;
    out.removable = false;
    out.id = {};
    out.path[0] = '\0';
    if (!Wide(name, wide))
        return false;

    SetConsoleCtrlHandler(OnInterrupt, TRUE);
    // Write-only, and open to deletion by name while it is written.
    const HANDLE h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const int fd = h == INVALID_HANDLE_VALUE
                       ? -1
                       : _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    std::FILE* const stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (stream == nullptr) {
        if (fd >= 0)
            _close(fd);
        else if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        SetConsoleCtrlHandler(OnInterrupt, FALSE);
        return false;
    }
    out.stream = stream;

    // The file written is the one the open reached, through any links.
    static wchar_t final_path[max_wide_path];
    if (GetFileType(h) == FILE_TYPE_DISK && IdOf(h, out.id) &&
        GetFinalPathNameByHandleW(h, final_path, max_wide_path, FILE_NAME_NORMALIZED) > 0 &&
        WideCharToMultiByte(CP_UTF8, 0, final_path, -1, out.path, max_path_bytes, nullptr,
                            nullptr) > 0)
        out.removable = true;
    guarded.store(&out);
    return true;
}

bool ReserveOutput(const OutputFile& out, std::uint64_t bytes)
{
    const HANDLE h = HandleOf(out.stream);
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

void FinishOutput(const OutputFile& out, bool keep)
{
    if (!keep)
        RemoveIfStillThere(out);
    guarded.store(nullptr);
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
