// How the run meets signals, set first thing in it: the host's output
// guard (outputguard_posix.cpp, outputguard_win32.cpp) defines it.
#pragma once

// A failed write returns its error to the caller rather than ending the
// process (a broken pipe, a file size limit: SIGPIPE and SIGXFSZ are
// ignored). On Windows, from here on Ctrl+C, Ctrl+Break and closing the
// console, at any moment, discard an output this run has begun and end
// the process with STATUS_CONTROL_C_EXIT. A second call does nothing more.
void SetRunSignals();
