// What the Linux host units share beyond filequery.hpp: the file
// questions on descriptors, which the output guard asks of the output it
// opened. Defined in filequery_linux.cpp.
#pragma once

#include <sys/stat.h>

#include "filequery.hpp"

[[nodiscard]] FileId IdOf(const struct stat& st);

// Clears O_NONBLOCK, with which a file was opened so as not to wait.
[[nodiscard]] bool Blocking(int fd);
