// The output guard on Windows: the output is opened without being cut,
// told apart from the input and from standard output on the open handles,
// written by one run at a time, and cut only then. From the moment this
// run made it or cut it until it is kept, the file is marked for deletion,
// so that the system removes it however the process ends, and Ctrl+C,
// Ctrl+Break, closing the console, logoff and shutdown cut it first; at
// any moment of the run before it is kept they end it with
// STATUS_CONTROL_C_EXIT, and once it is kept with the status of a
// complete run.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <limits>

#include "filequery_win32.hpp"
#include "outputsteps.hpp"
#include "signals.hpp"

namespace {

// The output while it is open: a handle of the disk file to discard, of
// its own, or INVALID_HANDLE_VALUE when there is nothing to discard;
// marked, while the file is marked for deletion through it; kept, once it
// is kept. The console handler runs on a thread of its own; the lock
// decides whether it or the main thread has the guard, and the handler
// stops the main thread (main_thread, set once the handler is in place)
// before it touches the file.
SRWLOCK guard_lock = SRWLOCK_INIT;
HANDLE guard_file = INVALID_HANDLE_VALUE;
bool marked = false;
bool kept = false;
HANDLE main_thread = nullptr;
// The mutex this run holds while it writes the output, or nullptr.
HANDLE writer = nullptr;

// Marks the file open as h for deletion when its last handle is closed,
// or clears the mark: while it is set, the system removes the file
// however the process ends (TerminateProcess, or under wine a Unix signal
// or SIGKILL), as it closes the handles of an ended process.
bool MarkForDeletion(HANDLE h, bool gone)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = gone ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
           0;
}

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
    marked = MarkForDeletion(guard_file, true);
}

// Ctrl+C, Ctrl+Break, closing the console, logoff and shutdown. Once the
// output is kept, the run is complete: the process ends with the status
// of a complete run, whatever is left of its last console line. Before
// that, once the main thread has let go of the guard, and where there is
// an output to discard, the main thread is stopped, and a write it was
// making has ended (GetThreadContext returns only then), so no write of it
// lands after the cut; the output is discarded and the process ends with
// the status Windows gives an interrupted program. The main thread is
// stopped only inside the output's life: stopped while it ends the
// process, which ends every other thread, it would never go on. The lock
// is never let go: the process ends holding it.
BOOL WINAPI OnInterrupt(DWORD)
{
    AcquireSRWLockExclusive(&guard_lock);
    if (kept)
        TerminateProcess(GetCurrentProcess(), 0);
    if (guard_file != INVALID_HANDLE_VALUE && main_thread != nullptr &&
        SuspendThread(main_thread) != static_cast<DWORD>(-1)) {
        CONTEXT context = {};
        context.ContextFlags = CONTEXT_CONTROL;
        if (!GetThreadContext(main_thread, &context)) {
            // A write of the main thread may still land after the cut; the
            // file is deleted with its last handle all the same.
        }
    }
    Discard();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// Appends the 16 hex digits of value to text at used.
void AppendHex(wchar_t* text, std::size_t& used, std::uint64_t value)
{
    for (int shift = 60; shift >= 0; shift -= 4)
        text[used++] = L"0123456789abcdef"[(value >> shift) & 15];
}

// Waits until no other run writes the file at wide, and holds it so that
// none begins to: a mutex named by the file index of the output's
// directory and by its last name, upper-cased and without the trailing
// dots and spaces Windows drops. It is not the file's own index: a file
// marked for deletion opens for nobody on Windows, so a second run could
// not learn it. Another spelling of the directory (another drive letter,
// another case, a relative path) names the same mutex; another name of
// the file (a hard link elsewhere, a short name) does not, and a run
// through it finds the file held and fails to open it. An abandoned mutex
// (a run ended without notice) is had as any other. nullptr, and no wait,
// where the directory cannot be known or the mutex cannot be had: then
// only the sharing of the file's own handles keeps a second writer out.
HANDLE AwaitOtherWriters(const wchar_t* wide)
{
    // The directory and the last name; a static buffer, as a path holds at
    // most 32767 units.
    static wchar_t part[32768 + 2];
    std::size_t last = 0, length = 0;
    for (; wide[length] != L'\0'; ++length)
        if (wide[length] == L'\\' || wide[length] == L'/' || (length == 1 && wide[1] == L':'))
            last = length + 1;
    if (length > 32767)
        return nullptr;
    std::wmemcpy(part, wide, last);
    std::size_t used = last;
    if (used == 0 || part[used - 1] == L':')
        part[used++] = L'.';
    part[used] = L'\0';
    FileId directory;
    if (!IdOfPath(part, true, directory))
        return nullptr;
    std::size_t end = length;
    while (end > last && (wide[end - 1] == L'.' || wide[end - 1] == L' '))
        --end;
    const int units =
        end > last ? LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide + last,
                                   static_cast<int>(end - last), part, 32768, nullptr, nullptr, 0)
                   : 0;
    if (end > last && units <= 0)
        return nullptr;
    // FNV-1a of the upper-cased name.
    std::uint64_t hash = 14695981039346656037ULL;
    for (int k = 0; k < units; ++k)
        hash = (hash ^ part[k]) * 1099511628211ULL;
    static const wchar_t prefix[] = L"Local\\binlist-output-";
    wchar_t name[sizeof prefix / sizeof *prefix + 33];
    used = 0;
    for (const wchar_t* p = prefix; *p != L'\0'; ++p)
        name[used++] = *p;
    AppendHex(name, used, directory.index);
    name[used++] = L'-';
    AppendHex(name, used, hash);
    name[used] = L'\0';
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr)
        return nullptr;
    // Ctrl+C meanwhile ends this run at once.
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return mutex;
    if (!CloseHandle(mutex)) {
        // Not held: nothing is lost with it.
    }
    return nullptr;
}

// Lets go of the mutex this run holds, if any, once its output's last
// handle is closed.
void EndWriter()
{
    if (writer == nullptr)
        return;
    if (!ReleaseMutex(writer) || !CloseHandle(writer)) {
        // It goes with the process all the same.
    }
    writer = nullptr;
}

// Opens the file at wide for writing only, cutting nothing, and open to
// deletion while it is written; created tells whether this open made it,
// deletable whether it may be deleted through the handle. While it is open
// here no other open for writing succeeds, so no other program can cut it
// or write it meanwhile, nor, where no other program holds it open for
// reading already, read it. With the right to delete it where that is
// given; else, as where the directory forbids it or another program holds
// the file open without letting it be deleted, it can only be cut. held:
// it did not open because another handle of the file keeps others from
// writing it, or writes it.
HANDLE OpenOutputFile(const wchar_t* wide, bool& created, bool& deletable, bool& held)
{
    held = false;
    struct Way {
        DWORD access, share;
    };
    constexpr Way ways[] = {
        {GENERIC_WRITE | DELETE, FILE_SHARE_DELETE},
        {GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE},
        {GENERIC_WRITE, FILE_SHARE_DELETE},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE},
    };
    for (const Way& way : ways) {
        // An existing file keeps its attributes (hidden, system) and is
        // opened as it is.
        const HANDLE h = CreateFileW(wide, way.access, way.share, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            created = error != ERROR_ALREADY_EXISTS;
            deletable = (way.access & DELETE) != 0;
            return h;
        }
        held = error == ERROR_SHARING_VIOLATION;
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

// Whether the file goes when its last handle is closed, as one that
// another program holds open after it was discarded: a listing written
// into it would go with it.
bool DeletePending(HANDLE h)
{
    FILE_STANDARD_INFO info;
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) &&
           info.DeletePending;
}

// The opened output, from its open until the stream is handed over.
struct OpenOutput {
    HANDLE file = INVALID_HANDLE_VALUE;  // under the stream
    int fd = -1;
    std::FILE* stream = nullptr;
    HANDLE own = INVALID_HANDLE_VALUE;  // the guard's handle of a disk file
    bool created = false;
    bool deletable = false;
    bool disk = false;
};

// Closes an output that nothing has been written to: a failed close loses
// nothing.
void CloseOutput(OpenOutput& o)
{
    bool closed = true;
    if (o.stream != nullptr)
        closed = std::fclose(o.stream) == 0;
    else if (o.fd >= 0)
        closed = _close(o.fd) == 0;
    else if (o.file != INVALID_HANDLE_VALUE)
        closed = CloseHandle(o.file) != 0;
    if (o.own != INVALID_HANDLE_VALUE && !CloseHandle(o.own))
        closed = false;
    if (!closed) {
        // Nothing was written through them.
    }
    o = {};
}

// Opens the output with the lock held, so that an interruption finds it
// either not yet made or cut, or guarded. Every step that can fail comes
// before anything is cut; whether it is the input or standard output is
// asked of the open handles, and only a disk file that is surely neither
// is cut. The guard takes a file this run made from the moment it is
// there, marked for deletion at once; one that was there is marked once
// it is cut. again: the file was found marked for deletion by another,
// and is to be opened anew. held: it did not open, as another handle
// keeps others from writing it.
OutputOpen OpenGuarded(const wchar_t* wide, std::FILE* input, OpenOutput& o, bool& again,
                       bool& held)
{
    again = false;
    o.file = OpenOutputFile(wide, o.created, o.deletable, held);
    if (o.file == INVALID_HANDLE_VALUE)
        return OutputOpen::failed;
    o.disk = GetFileType(o.file) == FILE_TYPE_DISK;
    if (o.created) {
        guard_file = o.file;
        marked = o.disk && o.deletable && MarkForDeletion(o.file, true);
    }
    o.fd = _open_osfhandle(reinterpret_cast<intptr_t>(o.file), _O_WRONLY | _O_BINARY);
    if (o.fd >= 0)
        o.stream = _fdopen(o.fd, "wb");
    const Clash clash = o.stream != nullptr ? OutputClash(input, o.file) : Clash::unknown;
    bool ready = clash == Clash::none;
    if (ready && o.disk &&
        !DuplicateHandle(GetCurrentProcess(), o.file, GetCurrentProcess(), &o.own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        o.own = INVALID_HANDLE_VALUE;
        ready = false;
    }
    if (ready && o.disk && !o.created) {
        again = DeletePending(o.file);
        ready = !again;
    }
    // Surely another file, and this run's alone: only now is one that was
    // there cut, and from then on it goes however the process ends.
    if (ready && o.disk && !o.created) {
        ready = Cut(o.file);
        marked = ready && o.deletable && MarkForDeletion(o.file, true);
    }
    if (!ready) {
        // A file made now goes; one that was there has not been touched.
        Discard();
        guard_file = INVALID_HANDLE_VALUE;
        marked = false;
        CloseOutput(o);
        return clash == Clash::input             ? OutputOpen::same_file
               : clash == Clash::standard_output ? OutputOpen::standard_output
                                                 : OutputOpen::failed;
    }
    guard_file = o.own;
    return OutputOpen::opened;
}

}  // namespace

void SetRunSignals()
{
    if (main_thread != nullptr)
        return;
    // The thread the handler stops, known before the handler can run.
    HANDLE thread;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                         THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0))
        return;
    main_thread = thread;
    if (!SetConsoleCtrlHandler(OnInterrupt, TRUE)) {
        main_thread = nullptr;
        if (!CloseHandle(thread)) {
            // A handle of this thread: nothing is lost with it.
        }
    }
}

OutputOpen CreateGuardedOutput(const PathChar* name, std::FILE* input, std::FILE*& out)
{
    out = nullptr;
    // Without the handler in place nothing is opened, as an interruption
    // would leave an incomplete output: the run then says the output could
    // not be opened, and it was not.
    SetRunSignals();
    OutputOpen opened = OutputOpen::failed;
    if (main_thread != nullptr)
        writer = AwaitOtherWriters(name);
    // Opened anew a few times, a moment apart, while another program keeps
    // the file from being opened, or holds it open once it was marked for
    // deletion; then that is a failure to open it.
    for (int round = 0; round <= 20 && main_thread != nullptr; ++round) {
        if (round > 0)
            Sleep(20);
        OpenOutput o;
        bool again = false, held = false;
        AcquireSRWLockExclusive(&guard_lock);
        opened = OpenGuarded(name, input, o, again, held);
        ReleaseSRWLockExclusive(&guard_lock);
        if (opened == OutputOpen::opened) {
            out = o.stream;
            return opened;
        }
        // The input keeps others from writing it while it is open.
        if (held && IsSameFile(input, name)) {
            opened = OutputOpen::same_file;
            break;
        }
        if (!held && !again)
            break;
    }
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
    if (guard_file == INVALID_HANDLE_VALUE)
        return true;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(guard_file, &size) || static_cast<std::uint64_t>(size.QuadPart) != bytes)
        return false;
    // The whole listing, to be kept: no longer to be deleted with its last
    // handle. Where the mark cannot be cleared, the file would go, and the
    // listing is not kept.
    if (marked && !MarkForDeletion(guard_file, false))
        return false;
    marked = false;
    return true;
}

void EndOutputGuard(bool keep)
{
    AcquireSRWLockExclusive(&guard_lock);
    if (!keep)
        Discard();
    // The file's last handle. The handler stays, for the rest of the run.
    // The stream, closed before, has written every byte; nothing more goes
    // through this handle.
    if (guard_file != INVALID_HANDLE_VALUE && !CloseHandle(guard_file)) {
        // Nothing is lost with it.
    }
    guard_file = INVALID_HANDLE_VALUE;
    marked = false;
    kept = keep;
    // Only now may another run open the file.
    EndWriter();
    ReleaseSRWLockExclusive(&guard_lock);
}
