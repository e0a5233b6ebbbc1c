#include "platform/shell.h"

#include <gtest/gtest.h>

#include "platform/root.h"
#include "tests/test_support.h"

namespace {

// Every hostile name must come out of the shell exactly as it went in.
const char* const kHostileNames[] = {
    "plain.zip",
    "with space.zip",
    "quote\"inside",
    "single'quote",
    "$(touch pwned)",
    "`touch pwned`",
    "semi;colon",
    "back\\slash",
    // A backslash before a character the double quotes treat specially, and one at the end.
    "back\\$(touch pwned)",
    "back\\\"; touch pwned; \\\"",
    "trailing\\",
    "new\nline",
    "-dash",
    "",
};

TEST(Shell, QuotedPathsReachTheShellLiterally) {
    TempRoot root;
    // A command that slipped out of the quotes would create pwned in the current folder, so that
    // folder is made the root, where the check below looks.
    WorkingFolder here(root.path());
    for (const char* name : kHostileNames) {
        std::string expect = name;
        std::string outFile = root.path() + "/out";
        // With '%s' the name is data and not a format, and no newline is added, so the output can
        // be compared byte for byte.
        std::string dq = "printf '%s' \"" + shellEscapeInDoubleQuotes(name) + "\" > " + outFile;
        ASSERT_EQ(0, sh(dq)) << name;
        EXPECT_EQ(expect, root.read("/out")) << "double-quoted: " << name;
        std::string bare = "printf '%s' " + shellQuoteBare(name) + " > " + outFile;
        ASSERT_EQ(0, sh(bare)) << name;
        EXPECT_EQ(expect, root.read("/out")) << "bare: " << name;
        EXPECT_FALSE(root.exists("/pwned")) << name;
    }
}

// Names made only of such characters gain no quotes or backslashes from either helper.
TEST(Shell, OrdinaryPathsStayByteForByte) {
    EXPECT_EQ("/mnt/SDCARD/Roms/FC/mario.nes", shellQuoteBare("/mnt/SDCARD/Roms/FC/mario.nes"));
    EXPECT_EQ("a_b-c+d,e:f@g%h=i", shellQuoteBare("a_b-c+d,e:f@g%h=i"));
    EXPECT_EQ("/mnt/SDCARD/Roms/FC/mario.nes",
              shellEscapeInDoubleQuotes("/mnt/SDCARD/Roms/FC/mario.nes"));
}

// The log is written in blocks, as the launcher sets it up: the runner's line must be out before
// the command writes to the same output.
TEST(Shell, TheRunnersLogLineComesBeforeTheCommandsOwnOutput) {
    fflush(stdout);
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    std::string out = captured([] { runShellCommand("echo from-the-command"); });
    EXPECT_EQ("run cmd: echo from-the-command\nfrom-the-command\n", out);
}

TEST(Root, PrefixesConsolePathsOnce) {
    {
        // The prefix lasts as long as this object; the inner block ends it so that the last check
        // sees the path unchanged.
        TempRoot root;
        EXPECT_EQ(root.path() + "/mnt/system.json", rootedPath("/mnt/system.json"));
        // Applying the function twice must not add the root twice; relative paths get no prefix.
        EXPECT_EQ(root.path() + "/mnt/x", rootedPath(rootedPath("/mnt/x")));
        EXPECT_EQ("relative/path", rootedPath("relative/path"));
    }
    EXPECT_EQ("/mnt/system.json", rootedPath("/mnt/system.json"));
}

}  // namespace
