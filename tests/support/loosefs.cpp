// For the end-to-end table: a FUSE file system that shows a directory as
// a network file system may show it, with inode number 2 for every file
// and times in whole seconds, so that neither names a file.
//   loosefs DIR MOUNTPOINT  shows DIR at MOUNTPOINT until it is unmounted
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

int source = -1;  // the directory shown

// The name within DIR of path, which FUSE gives from the mount's root.
const char* Inside(const char* path)
{
    return path[1] == '\0' ? "." : path + 1;
}

int Result(int r)
{
    return r < 0 ? -errno : r;
}

void Loosen(struct stat* st)
{
    st->st_ino = 2;
    st->st_mtim.tv_nsec = st->st_atim.tv_nsec = st->st_ctim.tv_nsec = 0;
}

void* Init(struct fuse_conn_info*, struct fuse_config* config)
{
    config->use_ino = 1;
    config->attr_timeout = config->entry_timeout = config->negative_timeout = 0;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    const int r = fi != nullptr ? fstat(static_cast<int>(fi->fh), st)
                                : fstatat(source, Inside(path), st, AT_SYMLINK_NOFOLLOW);
    if (r != 0)
        return -errno;
    Loosen(st);
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags)
{
    const int fd = openat(source, Inside(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -errno;
    DIR* const dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return -ENOMEM;
    }
    while (const dirent* const entry = readdir(dir))
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    closedir(dir);
    return 0;
}

int Open(const char* path, struct fuse_file_info* fi)
{
    const int fd = openat(source, Inside(path), fi->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<unsigned>(fd);
    fi->direct_io = 1;
    return 0;
}

int Create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    const int fd = openat(source, Inside(path), fi->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    fi->fh = static_cast<unsigned>(fd);
    fi->direct_io = 1;
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    return Result(static_cast<int>(pread(static_cast<int>(fi->fh), buffer, size, offset)));
}

int Write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi)
{
    return Result(static_cast<int>(pwrite(static_cast<int>(fi->fh), buffer, size, offset)));
}

int Truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    if (fi != nullptr)
        return Result(ftruncate(static_cast<int>(fi->fh), size));
    const int fd = openat(source, Inside(path), O_WRONLY);
    if (fd < 0)
        return -errno;
    const int r = Result(ftruncate(fd, size));
    close(fd);
    return r;
}

int Release(const char*, struct fuse_file_info* fi)
{
    close(static_cast<int>(fi->fh));
    return 0;
}

int Unlink(const char* path)
{
    return Result(unlinkat(source, Inside(path), 0));
}

int Rename(const char* from, const char* to, unsigned int)
{
    return Result(renameat(source, Inside(from), source, Inside(to)));
}

int Chmod(const char* path, mode_t mode, struct fuse_file_info*)
{
    return Result(fchmodat(source, Inside(path), mode, 0));
}

int Utimens(const char* path, const struct timespec times[2], struct fuse_file_info*)
{
    return Result(utimensat(source, Inside(path), times, AT_SYMLINK_NOFOLLOW));
}

int StatFs(const char*, struct statvfs* fs)
{
    return Result(fstatvfs(source, fs));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    source = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (source < 0)
        return 1;
    struct fuse_operations operations = {};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.create = Create;
    operations.read = Read;
    operations.write = Write;
    operations.truncate = Truncate;
    operations.release = Release;
    operations.unlink = Unlink;
    operations.rename = Rename;
    operations.chmod = Chmod;
    operations.utimens = Utimens;
    operations.statfs = StatFs;
    char self[] = "loosefs", foreground[] = "-f", single[] = "-s";
    char* args[] = {self, foreground, single, argv[2], nullptr};
    return fuse_main(4, args, &operations, nullptr);
}
