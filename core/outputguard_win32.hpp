// What the Windows entry shares with the output guard. Defined in
// outputguard_win32.cpp.
#pragma once

// Puts the console handler in place for the rest of the process, once:
// from then on Ctrl+C, Ctrl+Break and closing the console, at any moment,
// discard an output this run has begun and end the process with
// STATUS_CONTROL_C_EXIT. The entry calls it first; the guard calls it
// again (a second call does nothing), so the handler is there whoever
// opens an output.
void GuardInterruptions();
