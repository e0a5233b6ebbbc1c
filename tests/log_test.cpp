/*
 * Runs short bodies through combinedLog and checks the text that comes back: first the order of
 * normal and error lines, then what is left when the body kills its own process.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/test_support.h"

namespace {

TEST(Log, ErrorLinesComeAfterTheLinesLoggedBeforeThem) {
    std::string log = combinedLog([] {
        printf("first\n");
        logError("second %d\n", 2);
        printf("third\n");
    });
    EXPECT_EQ("first\nsecond 2\nthird\n", log);
}

TEST(Log, AFatalSignalStillWritesWhatWasLogged) {
    const struct {
        const char* what;
        void (*die)();
    } cases[] = {
        {"abort", [] { abort(); }},
        {"uncaught exception", [] { std::terminate(); }},
        {"crash", [] { raise(SIGSEGV); }},
        {"bus error", [] { raise(SIGBUS); }},
    };
    for (const auto& c : cases) {
        std::string log = combinedLog([&] {
            // Called inside the body, so that the handlers are in place in the process that dies.
            // No fflush follows the printf.
            flushLogOnFatalSignals();
            printf("the last line before the end\n");
            c.die();
        });
        EXPECT_NE(std::string::npos, log.find("the last line before the end\n")) << c.what;
    }
}

}  // namespace
