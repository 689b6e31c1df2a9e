// The path of the output: the directory and the last name that opening
// it reaches, found step by step from directory handles, as a discard
// needs them whatever becomes of the full path meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "outputguard_posix.hpp"

bool FindOutput(const char* path, int& dir, char (&name)[NAME_MAX + 1])
{
    char at_path[PATH_MAX];
    const std::size_t length = std::strlen(path);
    if (length >= sizeof at_path)
        return false;
    std::memcpy(at_path, path, length + 1);
    int at = AT_FDCWD;
    // As many links as the kernel follows (ELOOP).
    for (int links = 0; links <= 40; ++links) {
        char* const slash = std::strrchr(at_path, '/');
        const char* const last = slash != nullptr ? slash + 1 : at_path;
        const std::size_t last_length = std::strlen(last);
        if (last_length == 0 || last_length > NAME_MAX || std::strcmp(last, ".") == 0 ||
            std::strcmp(last, "..") == 0)
            break;
        std::memcpy(name, last, last_length + 1);
        const char* head = ".";
        if (slash == at_path)
            head = "/";
        else if (slash != nullptr) {
            *slash = '\0';
            head = at_path;
        }
        const int next = OpenDirectory(at, head);
        if (at != AT_FDCWD && close(at) != 0) {
            // A directory handle that found a name: nothing was written
            // through it.
        }
        if (next < 0)
            return false;
        at = next;
        const ssize_t n = readlinkat(at, name, at_path, sizeof at_path);
        if (n < 0) {
            // Not a link, or not there yet: this is the file the open makes.
            dir = at;
            return true;
        }
        if (static_cast<std::size_t>(n) >= sizeof at_path)
            break;
        at_path[n] = '\0';
    }
    if (at != AT_FDCWD && close(at) != 0) {
        // As above: nothing was written through it.
    }
    return false;
}
