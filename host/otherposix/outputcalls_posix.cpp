// The output guard's steps as POSIX alone takes them
// (outputguard_posix.hpp), for macOS and the BSDs. What it does without:
// a directory is opened for searching (O_SEARCH) where the system has
// that, else for reading; the stream is the C library's, so a cut from
// outside is found by the size at the end alone; and no space is
// reserved. The lock is flock's, which every one of these systems has
// beside POSIX's record locks: a record lock belongs to the process and
// goes with the first close of the output, before the output is kept,
// where flock's belongs to the open file and holds until the guard's own
// handle is closed.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "outputguard_posix.hpp"
#include "outputsteps.hpp"

int OpenDirectory(int at, const char* path)
{
#ifdef O_SEARCH
    return openat(at, path, O_SEARCH | O_DIRECTORY | O_CLOEXEC);
#else
    return openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

bool DuplicateOnto(int fd, int spare)
{
    return dup2(fd, spare) == spare && fcntl(spare, F_SETFD, FD_CLOEXEC) == 0;
}

int LockCall(int fd, bool wait)
{
    return flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
}

std::FILE* OutputStream(OpenedOutput& output)
{
    return fdopen(output.fd, "wb");
}

bool ReserveOutput(std::FILE*, std::uint64_t)
{
    // POSIX reserves space only by making the file that long
    // (posix_fallocate): a disk that cannot hold the listing fails at the
    // write that finds it full.
    return true;
}
