// How the run meets signals, set first thing in it: the host's output
// guard (outputguard_posix.cpp, outputguard_win32.cpp) defines it.
#pragma once

// A failed write returns its error to the caller rather than ending the
// process (a broken pipe, a file size limit: SIGPIPE and SIGXFSZ are
// ignored). On Windows, from here on Ctrl+C, Ctrl+Break, closing the
// console, logoff and shutdown discard an output this run has begun and
// end the process with STATUS_CONTROL_C_EXIT, or once the output is kept
// with status 0. A second call does nothing more.
void SetRunSignals();
