// The output guard on Windows: the output is opened without being cut,
// told apart from the input and from standard output on the open handles,
// locked against a second run writing it, and cut only then; from the
// moment this run made it or cut it until it is kept, Ctrl+C, Ctrl+Break
// and closing the console discard it first, and at any moment of the run
// they end it with STATUS_CONTROL_C_EXIT.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <limits>

#include "filequery_win32.hpp"
#include "outputsteps.hpp"
#include "signals.hpp"

namespace {

// The output while it is open: a handle of the disk file to discard, of
// its own, or INVALID_HANDLE_VALUE when there is nothing to discard. The
// console handler runs on a thread of its own; the lock decides whether it
// or the main thread has the guard, and the handler stops the main thread
// (main_thread, set once the handler is in place) before it touches the
// file.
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
// cut; an incomplete output is discarded and the process ends with the
// status Windows gives an interrupted program, whatever the run was doing.
// The lock is never let go: the process ends holding it.
BOOL WINAPI OnInterrupt(DWORD)
{
    AcquireSRWLockExclusive(&guard_lock);
    if (main_thread != nullptr && SuspendThread(main_thread) != static_cast<DWORD>(-1)) {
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

// Opens the file at wide for writing only, cutting nothing, and open to
// deletion while it is written; created tells whether this open made it.
// With the right to delete it where that is given; else, as where the
// directory forbids it or another program holds the file open without
// letting it be deleted, it can only be cut. Others may read it, but
// while it is open here no other open for writing succeeds, so no other
// program can cut it or write it meanwhile. held: it did not open because
// another handle of the file keeps others from writing it, as a run
// writing it does.
HANDLE OpenOutputFile(const wchar_t* wide, bool& created, bool& held)
{
    held = false;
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
// another run discarded while this one had it open: a listing written
// into it would go with it.
bool DeletePending(HANDLE h)
{
    FILE_STANDARD_INFO info;
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) &&
           info.DeletePending;
}

// The one writer's lock: the whole of the file, exclusive, taken through
// the output's handle and let go when its last handle is closed, once the
// output is kept or discarded. busy when another run holds it; none where
// the file system keeps no locks, and the run goes on without.
enum class Lock { held, busy, none };

Lock LockWhole(HANDLE h, bool wait)
{
    OVERLAPPED at = {};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &at))
        return Lock::held;
    return GetLastError() == ERROR_LOCK_VIOLATION ? Lock::busy : Lock::none;
}

// The opened output, from its open until the stream is handed over.
struct OpenOutput {
    HANDLE file = INVALID_HANDLE_VALUE;  // under the stream
    int fd = -1;
    std::FILE* stream = nullptr;
    HANDLE own = INVALID_HANDLE_VALUE;  // the guard's handle of a disk file
    bool created = false;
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
// is locked and cut. The guard takes a file this run made from the moment
// it is there. busy: another run holds the file's lock, and it is left
// uncut and unguarded until this one has it. again: the file was found
// discarded by another run, and is to be opened anew. held: it did not
// open, as another handle keeps others from writing it.
OutputOpen OpenGuarded(const wchar_t* wide, std::FILE* input, OpenOutput& o, bool& busy,
                       bool& again, bool& held)
{
    busy = again = false;
    o.file = OpenOutputFile(wide, o.created, held);
    if (o.file == INVALID_HANDLE_VALUE)
        return OutputOpen::failed;
    o.disk = GetFileType(o.file) == FILE_TYPE_DISK;
    if (o.created)
        guard_file = o.file;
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
    if (ready && o.disk) {
        busy = LockWhole(o.file, false) == Lock::busy;
        again = !busy && DeletePending(o.file);
        ready = !again;
    }
    // Surely another file, and this run's alone: only now is one that was
    // there cut.
    if (ready && !busy && o.disk && !o.created)
        ready = Cut(o.file);
    if (!ready) {
        // A file made now goes; one that was there has not been touched.
        Discard();
        guard_file = INVALID_HANDLE_VALUE;
        CloseOutput(o);
        return clash == Clash::input             ? OutputOpen::same_file
               : clash == Clash::standard_output ? OutputOpen::standard_output
                                                 : OutputOpen::failed;
    }
    // While another run writes it, an interruption leaves it as it is.
    guard_file = busy ? INVALID_HANDLE_VALUE : o.own;
    return OutputOpen::opened;
}

// Waits, with the guard off, until the run that writes the file at wide
// (it holds the file's lock) has kept or discarded it; Ctrl+C meanwhile
// ends this run at once. False when no lock was held: what keeps the
// file from being opened is another program, or a run that has opened it
// and not yet locked it.
bool AwaitWriter(const wchar_t* wide)
{
    // For reading, which the writer lets others do, to ask for the lock.
    const HANDLE probe =
        CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    const bool waited =
        LockWhole(probe, false) == Lock::busy && LockWhole(probe, true) == Lock::held;
    // Its lock goes with it; nothing was written through it.
    if (!CloseHandle(probe))
        return false;
    return waited;
}

// Once another run has let go of the output: takes its lock and guards it
// as OpenGuarded does. False, with the file as the other run left it,
// where that fails; again as for OpenGuarded.
bool TakeOver(OpenOutput& o, bool& again)
{
    // With the guard off: Ctrl+C while this run waits ends it at once.
    const bool locked = LockWhole(o.file, true) == Lock::held;
    AcquireSRWLockExclusive(&guard_lock);
    again = locked && DeletePending(o.file);
    const bool ready = locked && !again && Cut(o.file);
    if (ready)
        guard_file = o.own;
    ReleaseSRWLockExclusive(&guard_lock);
    return ready;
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
    // Opened anew after another run has kept the file or discarded it, and
    // a few times, a moment apart, while a handle that holds no lock keeps
    // it from being opened; then that is a failure to open it.
    int unlocked = 0;
    for (int round = 0; round < 10000 && main_thread != nullptr; ++round) {
        OpenOutput o;
        bool busy = false, again = false, held = false;
        AcquireSRWLockExclusive(&guard_lock);
        opened = OpenGuarded(name, input, o, busy, again, held);
        ReleaseSRWLockExclusive(&guard_lock);
        if (opened == OutputOpen::opened && busy && !TakeOver(o, again)) {
            CloseOutput(o);
            opened = OutputOpen::failed;
        }
        if (opened == OutputOpen::opened) {
            out = o.stream;
            return opened;
        }
        if (again)
            continue;
        // The input keeps others from writing it while it is open.
        if (held && IsSameFile(input, name)) {
            opened = OutputOpen::same_file;
            break;
        }
        if (held && AwaitWriter(name))
            continue;
        if (!held || ++unlocked > 20)
            break;
        Sleep(20);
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
    LARGE_INTEGER size;
    return guard_file == INVALID_HANDLE_VALUE ||
           (GetFileSizeEx(guard_file, &size) && static_cast<std::uint64_t>(size.QuadPart) == bytes);
}

void EndOutputGuard(bool keep)
{
    AcquireSRWLockExclusive(&guard_lock);
    if (!keep)
        Discard();
    // The file's last handle: its lock goes with it. The handler stays, for
    // the rest of the run. The stream, closed before, has written every
    // byte; nothing more goes through this handle.
    if (guard_file != INVALID_HANDLE_VALUE && !CloseHandle(guard_file)) {
        // Nothing is lost with it.
    }
    guard_file = INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&guard_lock);
}
