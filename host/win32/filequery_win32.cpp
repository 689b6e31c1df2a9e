// The file questions on Windows. Names go to the wide calls exactly as the
// program received them, so every name that Windows can store works, even
// one that is not valid UTF-16. A file's identity is its volume serial
// number and file index.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "filequery.hpp"
#include "filequery_win32.hpp"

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

// Whether h is a file on a disk; false also when that cannot be told
// (known is then false).
bool OnDisk(HANDLE h, bool& known)
{
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(h);
    known = type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
    return type == FILE_TYPE_DISK;
}

}  // namespace

HANDLE HandleOf(std::FILE* f)
{
    const int fd = _fileno(f);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::FILE* OpenInput(const PathChar* path)
{
    // A directory does not open as a stream here.
    return _wfopen(path, L"rb");
}

std::int32_t FileLength(std::FILE* f)
{
    // The size of a file on a disk alone: that of a pipe or a device is no
    // length known in advance.
    const HANDLE h = HandleOf(f);
    bool known;
    LARGE_INTEGER size;
    if (h == INVALID_HANDLE_VALUE || !OnDisk(h, known) || !GetFileSizeEx(h, &size))
        return -1;
    return LengthOrMinusOne(size.QuadPart);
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

Sameness SameOpenFile(std::FILE* input, std::FILE* output)
{
    const HANDLE in = HandleOf(input), out = HandleOf(output);
    if (in == INVALID_HANDLE_VALUE)
        return Sameness::different;
    bool in_known = false, out_known = false;
    const bool in_disk = OnDisk(in, in_known);
    const bool out_disk = out != INVALID_HANDLE_VALUE && OnDisk(out, out_known);
    if (out == INVALID_HANDLE_VALUE || !in_known || !out_known)
        return Sameness::unknown;
    // A pipe or a device is never a file on a disk.
    if (!in_disk || !out_disk)
        return Sameness::different;
    FileId a, b;
    if (!IdOf(in, a) || !IdOf(out, b))
        return Sameness::unknown;
    return a == b ? Sameness::same : Sameness::different;
}
