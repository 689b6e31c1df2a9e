// The kernel's own cost of a listing's bytes: creates FILE, reserves BYTES
// of space as the programs do (fallocate, keeping the size; not with -n),
// and writes BYTES zeros into it in writes of one listing block from one
// buffer, with no text laid out and nothing read.
//
// Usage: write_zeros [-n] FILE BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "listing.hpp"

namespace {

alignas(64) char block[listing_write_bytes];

}  // namespace

int main(int argc, char** argv)
{
    const bool reserve = !(argc == 4 && std::strcmp(argv[1], "-n") == 0);
    if (argc != (reserve ? 3 : 4)) {
        std::fputs("usage: write_zeros [-n] FILE BYTES\n", stderr);
        return 2;
    }
    const char* const file = argv[argc - 2];
    const long long bytes = std::atoll(argv[argc - 1]);
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || bytes < 0 || (reserve && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes) != 0)) {
        std::perror("write_zeros");
        return 1;
    }
    // Touched once, as a listing's buffer is, so that no write reads the
    // kernel's shared zero page instead.
    std::memset(block, 0, sizeof block);
    for (long long left = bytes; left > 0;) {
        const auto n = static_cast<std::size_t>(left < static_cast<long long>(sizeof block)
                                                    ? left
                                                    : static_cast<long long>(sizeof block));
        const ssize_t wrote = write(fd, block, n);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            std::perror("write_zeros");
            return 1;
        }
        left -= wrote;
    }
    if (close(fd) != 0) {
        std::perror("write_zeros");
        return 1;
    }
    return 0;
}
