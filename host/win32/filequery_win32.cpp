// The file questions on Windows. Names go to the wide calls exactly as the
// program received them, so every name that Windows can store works, even
// one that is not valid UTF-16. A file's identity is its file index, with
// the volume serial number beside it (SameFileIndex).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filequery.hpp"
#include "filequery_win32.hpp"

namespace {

// The identity of the file open as h. A handle that answers no
// GetFileInformationByHandle, as wine makes of a standard output a Unix
// shell hands over, may still answer FileIdInfo (Windows 8 on): its index
// counts when it fits in the 64 bits the other handles give.
bool IdOf(HANDLE h, FileId& id)
{
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        id = {info.dwVolumeSerialNumber,
              static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
        return true;
    }
    struct {
        ULONGLONG volume;
        unsigned char index[16];
    } by_id;
    constexpr auto file_id_info = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
    std::uint64_t low, high;
    if (!GetFileInformationByHandleEx(h, file_id_info, &by_id, sizeof by_id))
        return false;
    std::memcpy(&low, by_id.index, sizeof low);
    std::memcpy(&high, by_id.index + 8, sizeof high);
    id = {by_id.volume, low};
    return high == 0;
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

// Standard output when it writes to a file on a disk, or nullptr.
HANDLE StandardOutputFile()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    return out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_DISK
               ? out
               : HANDLE{nullptr};
}

}  // namespace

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
    const int fd = _fileno(f);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::FILE* OpenInput(const PathChar* path)
{
    // For reading, letting others read the file, rename it or remove it,
    // but not write it: while it is open here no open for writing
    // succeeds, under any name or drive letter, so the output cannot be
    // it; and one that another program holds open for writing does not
    // open. A directory does not open without backup semantics.
    const HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    std::FILE* const f = _fdopen(fd, "rb");
    if (f == nullptr)
        _close(fd);
    return f;
}

std::FILE* OpenOtherFile(const PathChar* path)
{
    return OpenInput(path);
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

bool PathIdentity(const PathChar* path, FileId& id)
{
    return IdOfPath(path, true, id);
}

bool IsSameFile(std::FILE* f, const PathChar* path)
{
    FileId open, named;
    return IdOf(HandleOf(f), open) && IdOfPath(path, true, named) && SameFileIndex(open, named);
}

bool IsStandardOutput(const PathChar* path)
{
    FileId console, named;
    const HANDLE out = StandardOutputFile();
    return out != nullptr && IdOf(out, console) && IdOfPath(path, true, named) &&
           SameFileIndex(console, named);
}

Clash OutputClash(std::FILE* input, OpenedFile output)
{
    const HANDLE in = HandleOf(input), out = static_cast<HANDLE>(output);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return Clash::unknown;
    bool out_known = false;
    const bool out_disk = OnDisk(out, out_known);
    if (!out_known)
        return Clash::unknown;
    // A stream with no file under it is no file on the disk.
    if (in != INVALID_HANDLE_VALUE) {
        bool in_known = false;
        const bool in_disk = OnDisk(in, in_known);
        if (!in_known)
            return Clash::unknown;
        FileId a, b;
        // A pipe or a device is never a file on a disk.
        if (in_disk && out_disk) {
            if (!IdOf(in, a) || !IdOf(out, b))
                return Clash::unknown;
            if (SameFileIndex(a, b))
                return Clash::input;
        }
    }
    if (!out_disk)
        return Clash::none;
    // A standard output that is no file on a disk, or whose identity cannot
    // be had, is not the output.
    FileId console, opened;
    const HANDLE console_out = StandardOutputFile();
    if (console_out == nullptr || !IdOf(console_out, console))
        return Clash::none;
    if (!IdOf(out, opened))
        return Clash::unknown;
    return SameFileIndex(console, opened) ? Clash::standard_output : Clash::none;
}
