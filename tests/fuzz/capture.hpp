// Standard output of a fuzz target goes to a file in memory, so that each
// run can compare the console lines it wrote with the ones it should have.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

inline void CaptureConsole()
{
    const int fd = memfd_create("console", 0);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
        std::abort();
}

inline void ClearConsole()
{
    std::fflush(stdout);
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
        std::abort();
}

inline std::string Console()
{
    std::fflush(stdout);
    std::string text;
    char buf[512];
    ssize_t n;
    for (off_t at = 0; (n = pread(STDOUT_FILENO, buf, sizeof buf, at)) > 0; at += n)
        text.append(buf, static_cast<std::size_t>(n));
    return text;
}

[[noreturn]] inline void Broken(const char* property)
{
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}
