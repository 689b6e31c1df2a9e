// For the end-to-end table: changes which file a name names, to race a
// program that decides about a file by its name.
//   racer LINK TARGET SECONDS  makes LINK a hard link to TARGET and
//                              removes it again, over and over, for at
//                              most SECONDS seconds and 50 million rounds
//   racer HOW NAME OTHER SECONDS
//                              once NAME is a file that holds a byte (a
//                              program has begun to write it), within
//                              SECONDS: rm removes it; mv renames it to
//                              OTHER; ln replaces it by a hard link to
//                              OTHER (ln -f); symlink by a symbolic link
//                              to OTHER (ln -sf). Exits 1 when NAME holds
//                              no byte in time or the change fails.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

int Link(const char* name, const char* target, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (long round = 0; round < 50'000'000; ++round) {
        if (round % 1024 == 0 && std::chrono::steady_clock::now() > deadline)
            break;
        if (link(target, name) == 0)
            unlink(name);
    }
    return 0;
}

// Makes the new name of NAME in its directory, then puts it over NAME in
// one step, as ln -f and ln -sf do.
int Replace(const std::string& how, const char* name, const char* other)
{
    const std::string made = std::string(name) + ".racer";
    const int r = how == "ln" ? link(other, made.c_str()) : symlink(other, made.c_str());
    return r == 0 && rename(made.c_str(), name) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4)
        return Link(argv[1], argv[2], std::atoi(argv[3]));
    if (argc != 5)
        return 2;
    const std::string how = argv[1];
    const char* const name = argv[2];
    const char* const other = argv[3];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));
    struct stat st;
    while (stat(name, &st) != 0 || st.st_size == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return 1;
        usleep(100);
    }
    if (how == "rm")
        return unlink(name) == 0 ? 0 : 1;
    if (how == "mv")
        return rename(name, other) == 0 ? 0 : 1;
    if (how == "ln" || how == "symlink")
        return Replace(how, name, other);
    return 2;
}
