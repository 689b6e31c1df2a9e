// The output guard on Windows: the output is opened without being cut,
// told apart from the input on the two open handles, and cut only then;
// from the moment this run made it or cut it until it is kept, Ctrl+C,
// Ctrl+Break and closing the console discard it first.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <limits>

#include "filequery_win32.hpp"
#include "outputguard.hpp"
#include "outputsteps.hpp"

namespace {

// The output while it is open: a handle of the disk file to discard, of
// its own, or INVALID_HANDLE_VALUE when there is nothing to discard. The
// console handler runs on a thread of its own; the lock decides whether it
// or the main thread has the guard, and the handler stops the main thread
// (main_thread) before it touches the file.
SRWLOCK guard_lock = SRWLOCK_INIT;
HANDLE guard_file = INVALID_HANDLE_VALUE;
HANDLE main_thread = nullptr;

// Cuts the incomplete output to nothing, so that no name of it holds half
// a listing and no space stays set aside for it, then marks it for
// deletion: it goes when its last handle is closed. A link to it is not
// deleted, as the handle is the file's. Without the right to delete it,
// it is left empty.
void Discard()
{
    if (guard_file == INVALID_HANDLE_VALUE)
        return;
    FILE_END_OF_FILE_INFO end = {};
    SetFileInformationByHandle(guard_file, FileEndOfFileInfo, &end, sizeof end);
    FILE_ALLOCATION_INFO none = {};
    SetFileInformationByHandle(guard_file, FileAllocationInfo, &none, sizeof none);
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(guard_file, FileDispositionInfo, &gone, sizeof gone);
}

// Ctrl+C, Ctrl+Break and closing the console: once the main thread has
// let go of the guard, it is stopped, and a write it was making has ended
// (GetThreadContext returns only then), so no write of it lands after the
// cut; the incomplete output is discarded and the process ends with the
// status Windows gives an interrupted program. The lock is never let go:
// the process ends holding it.
BOOL WINAPI OnInterrupt(DWORD)
{
    AcquireSRWLockExclusive(&guard_lock);
    if (main_thread != nullptr && SuspendThread(main_thread) != static_cast<DWORD>(-1)) {
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(main_thread, &context);
    }
    Discard();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// Opens the file at wide for writing only, cutting nothing, and open to
// deletion while it is written; created tells whether this open made it.
// With the right to delete it where that is given; else, as where the
// directory forbids it or another program holds the file open without
// letting it be deleted, it can only be cut.
HANDLE OpenOutputFile(const wchar_t* wide, bool& created)
{
    for (const DWORD access : {DWORD{GENERIC_WRITE | DELETE}, DWORD{GENERIC_WRITE}}) {
        // An existing file keeps its attributes (hidden, system) and is
        // opened as it is.
        const HANDLE h = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            created = error != ERROR_ALREADY_EXISTS;
            return h;
        }
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

bool Cut(HANDLE h)
{
    FILE_END_OF_FILE_INFO end = {};
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// Opens the output with the lock held, so that an interruption finds it
// either not yet made or cut, or guarded. Every step that can fail comes
// before anything is cut; whether it is the input is asked of the two
// open handles, and only a disk file that is surely another is cut. The
// guard takes a file this run made from the moment it is there.
OutputOpen OpenGuarded(const wchar_t* wide, std::FILE* input, std::FILE*& out)
{
    bool created = false;
    const HANDLE h = OpenOutputFile(wide, created);
    if (h == INVALID_HANDLE_VALUE)
        return OutputOpen::failed;
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    if (created)
        guard_file = h;
    std::FILE* stream = nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd >= 0)
        stream = _fdopen(fd, "wb");
    const Sameness same = stream != nullptr ? SameOpenFile(input, stream) : Sameness::unknown;
    HANDLE own = INVALID_HANDLE_VALUE;
    if (same == Sameness::different && disk &&
        !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        own = INVALID_HANDLE_VALUE;
    // Surely another file: only now is one that was there cut.
    const bool ready = same == Sameness::different && (!disk || own != INVALID_HANDLE_VALUE) &&
                       (created || !disk || Cut(h));
    if (!ready) {
        // A file made now goes; one that was there has not been touched.
        Discard();
        guard_file = INVALID_HANDLE_VALUE;
        if (stream != nullptr)
            std::fclose(stream);
        else if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
        if (own != INVALID_HANDLE_VALUE)
            CloseHandle(own);
        return same == Sameness::same ? OutputOpen::same_file : OutputOpen::failed;
    }
    guard_file = own;
    out = stream;
    return OutputOpen::opened;
}

}  // namespace

void IgnoreWriteSignals()
{
    // A failed write on Windows returns its error; no signal ends the run.
}

OutputOpen CreateGuardedOutput(const PathChar* name, std::FILE* input, std::FILE*& out)
{
    out = nullptr;
    // The thread the handler stops, and the handler, in place before the
    // output exists; until it does, an interruption has nothing to
    // discard.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread,
                         THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0))
        main_thread = nullptr;
    SetConsoleCtrlHandler(OnInterrupt, TRUE);
    AcquireSRWLockExclusive(&guard_lock);
    const OutputOpen opened =
        main_thread != nullptr ? OpenGuarded(name, input, out) : OutputOpen::failed;
    ReleaseSRWLockExclusive(&guard_lock);
    if (opened != OutputOpen::opened)
        EndOutputGuard(false);
    return opened;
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

bool OutputHolds(std::uint64_t bytes)
{
    LARGE_INTEGER size;
    return guard_file == INVALID_HANDLE_VALUE ||
           (GetFileSizeEx(guard_file, &size) && static_cast<std::uint64_t>(size.QuadPart) == bytes);
}

void EndOutputGuard(bool keep)
{
    AcquireSRWLockExclusive(&guard_lock);
    if (!keep)
        Discard();
    if (guard_file != INVALID_HANDLE_VALUE)
        CloseHandle(guard_file);
    guard_file = INVALID_HANDLE_VALUE;
    if (main_thread != nullptr)
        CloseHandle(main_thread);
    main_thread = nullptr;
    ReleaseSRWLockExclusive(&guard_lock);
    SetConsoleCtrlHandler(OnInterrupt, FALSE);
}
