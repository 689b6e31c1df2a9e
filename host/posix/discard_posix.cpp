// The discard of an incomplete output, which the signal handler and every
// failure take: cut to nothing through the guard's handle, then removed by
// the directory handle and the last name it was opened under, where that
// name still names it. Safe in a signal handler.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filequery_posix.hpp"
#include "outputguard_posix.hpp"

namespace {

// Removes the output where its name still names it.
void RemoveByName(const OpenedOutput& output)
{
    if (output.named && StillNames(output.dir, output.name, output.id) &&
        unlinkat(output.dir, output.name, 0) != 0) {
        // The directory does not let it go: it stays, cut to nothing.
    }
}

}  // namespace

bool StillNames(int dir, const char* name, const FileId& id)
{
    struct stat st;
    return dir >= 0 && fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(st) == id;
}

void Discard()
{
    const OpenedOutput& output = run_files.output;
    if (output.discard < 0)
        return;
    if (ftruncate(output.discard, 0) != 0) {
        // Nothing more can be done through the handle; the name may still go.
    }
    RemoveByName(output);
}
