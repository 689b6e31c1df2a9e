/*
 * Gives the run's shared record its storage, with no descriptor open.
 */
#include "runfiles_posix.hpp"

RunFiles run_files;
