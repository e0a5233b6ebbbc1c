// The launcher's error lines. They go to standard error, while the rest of the log is written to
// standard output in blocks; both often end in one file.
#pragma once

// Writes an error line after every line standard output still holds, so that a file that takes
// both streams keeps their order.
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Makes a fatal signal (an abort, an uncaught exception, a crash) write out what standard output
// still holds before the process ends by it, as a normal exit does.
void flushLogOnFatalSignals();
