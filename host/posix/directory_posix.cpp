// Directories on every POSIX system: readdir, and a status of each name
// asked relative to the open directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "directory.hpp"

namespace {

NodeKind KindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return NodeKind::file;
    if (S_ISDIR(st.st_mode))
        return NodeKind::directory;
    return NodeKind::other;
}

}  // namespace

bool ReadDirectory(const PathChar* dir, DirectoryVisit visit, void* context)
{
    DIR* const d = opendir(dir);
    if (d == nullptr)
        return false;
    const int fd = dirfd(d);
    bool read = fd >= 0;
    while (read) {
        errno = 0;
        const struct dirent* const e = readdir(d);
        if (e == nullptr) {
            read = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        DirectoryName entry{e->d_name, true, NodeKind::missing, false};
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.through_link = S_ISLNK(st.st_mode);
            if (!entry.through_link)
                entry.kind = KindOf(st);
            else if (fstatat(fd, e->d_name, &st, 0) == 0)
                entry.kind = KindOf(st);
        }
        if (!visit(entry, context))
            break;
    }
    closedir(d);
    return read;
}

bool JoinPath(const PathChar* dir, std::string_view relative, PathString& path)
{
    path = dir;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += relative;
    return true;
}
