#include "files.hpp"

#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* OpenInput(const char* path)
{
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    // A directory opens for reading here, but no byte of it can be read.
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::FILE* const f = fdopen(fd, "rb");
    if (f == nullptr)
        close(fd);
    return f;
}

std::FILE* OpenOutput(const char* path)
{
    return std::fopen(path, "w+b");
}

std::int32_t FileLength(std::FILE* f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0 ||
        st.st_size > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(st.st_size);
}

bool IsSameFile(std::FILE* f, const char* path)
{
    struct stat open, named;
    return fstat(fileno(f), &open) == 0 && stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

WrittenFile Written(std::FILE* destfile, const char* path)
{
    struct stat st;
    return {path, fstat(fileno(destfile), &st) == 0 && S_ISREG(st.st_mode)};
}

void RemoveWritten(const WrittenFile& file)
{
    if (file.removable)
        std::remove(file.path);
}
