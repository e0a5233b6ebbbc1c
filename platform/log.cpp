#include "platform/log.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

void logError(const char* format, ...) {
    fflush(stdout);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

namespace {

void flushAndDie(int sig) {
    // A thread caught inside stdio holds the stream: then its lines are left rather than waited on.
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void flushLogOnFatalSignals() {
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, flushAndDie);
}
