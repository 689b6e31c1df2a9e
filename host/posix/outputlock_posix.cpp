// One writer at a time: the lock on the whole of a regular output, what
// each answer of the host's lock call means, and the wait for another run
// that holds it.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include "outputguard_posix.hpp"

Lock LockOutput(int fd, bool wait)
{
    int result;
    do
        result = LockCall(fd, wait);
    while (result != 0 && errno == EINTR);
    // A file system with no locks to give is written unlocked.
    if (result == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
        return Lock::had;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EACCES ? Lock::held : Lock::failed;
}

RunLock LockForRun(int fd, const sigset_t& previous)
{
    switch (LockOutput(fd, false)) {
    case Lock::had:
        return RunLock::had;
    case Lock::failed:
        return RunLock::failed;
    case Lock::held:
        break;
    }
    OpenedOutput& output = run_files.output;
    output.discard = -1;
    sigset_t held;
    sigprocmask(SIG_SETMASK, &previous, &held);
    const Lock waited = LockOutput(fd, true);
    sigprocmask(SIG_SETMASK, &held, nullptr);
    if (waited != Lock::had)
        return RunLock::failed;
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_nlink == 0 ||
        (output.named && !StillNames(output.dir, output.name, output.id)))
        return RunLock::again;
    return RunLock::had;
}
