// The open of the output without a cut: made where no file is there, and
// known to be made now, or opened as it stands.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "outputguard_posix.hpp"

// Write-only: a process that held a read end of its own FIFO output would
// never see its reader leave. Appending: a regular output that another
// program cuts mid-run then gets no hole that the next write fills up to
// the size this run expects, but is found shorter than what was written.
// A file that is not regular is written as it comes: the guard clears
// O_APPEND and O_NONBLOCK on it once it is told apart.
const int write_flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;

// Every open carries O_CREAT, so the kernel's protections of files in
// sticky directories (Linux's fs.protected_regular, fs.protected_fifos)
// apply as to any open that may create.
int OpenUncut(const char* path, const OpenedOutput& output, bool& created)
{
    // Made in the directory held for it, under the name found there (where
    // a link that leads to no file yet leads), so that a discard removes
    // this file, even where the directory has been renamed or replaced
    // meanwhile.
    created = true;
    const int fd = output.dir >= 0
                       ? openat(output.dir, output.name, write_flags | O_CREAT | O_EXCL, 0666)
                       : open(path, write_flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0)
        return fd;
    // Only a file that is there is opened as it stands: had the first open
    // failed for another reason and a file come meanwhile, this run would
    // take a file it made for one it found, and leave it behind.
    if (errno != EEXIST)
        return -1;
    // The file that is there, as the path reaches it.
    created = false;
    return open(path, write_flags | O_CREAT, 0666);
}

int OpenWaiting(const char* path)
{
    return open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

int ReserveDescriptor()
{
    return OpenDirectory(AT_FDCWD, "/");
}

void CloseUnused(int fd)
{
    if (fd >= 0 && close(fd) != 0) {
        // Nothing was written through it: nothing is lost.
    }
}
