// Runs one command and prints "wall cpu peak": its wall time and its CPU
// time (user and system together) in seconds, and its peak resident size
// in KiB, from wait4. The kernel counts user and system time apart in
// ticks, but their sum is the scheduler's own count of the time run, so
// the sum is given, never the parts. The clock runs
// from just before the command is started until it has been reaped.
// Its standard output goes to FILE (created or cut) with -o, else to
// /dev/null; its standard error is this one's. A command that fails or
// is killed makes this fail, with no figures printed.
//
// Usage: timed_run [-o FILE] COMMAND [ARGUMENT...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

double Seconds(const timespec& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const char* out = "/dev/null";
    if (argc > 2 && std::strcmp(argv[1], "-o") == 0) {
        out = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fputs("usage: timed_run [-o FILE] COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                         0666) != 0) {
        std::fputs("timed_run: cannot set up the command's output\n", stderr);
        return 1;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[first], &actions, nullptr, argv + first, environ);
    if (spawned != 0) {
        std::fprintf(stderr, "timed_run: %s: %s\n", argv[first], std::strerror(spawned));
        return 1;
    }
    int status = 0;
    rusage usage{};
    pid_t reaped = 0;
    do {
        reaped = wait4(pid, &status, 0, &usage);
    } while (reaped < 0 && errno == EINTR);
    clock_gettime(CLOCK_MONOTONIC, &end);
    posix_spawn_file_actions_destroy(&actions);
    if (reaped != pid) {
        std::perror("timed_run: wait4");
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "timed_run: %s failed (status %d)\n", argv[first], status);
        return 1;
    }
    std::printf("%.6f %.6f %ld\n", Seconds(end) - Seconds(start),
                Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
