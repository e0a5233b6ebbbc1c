/*
 * Checks countFiles, which counts the accepted files at every depth and adds one for each
 * sub-folder that holds any. Table cases cover the counting and the filter, and later tests cover
 * links that lead back into the tree and the number of stat calls. Switches in the test support
 * change what directory listings tell, so that both ways of reading them run on the same tree;
 * each is set back before the results are checked.
 */
#include "runtime/file_count.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "tests/test_support.h"

namespace {

// Takes the last dot, so "a.b.nes" passes. A name without a dot gives null from strrchr and is
// refused before strcmp could read it.
int onlyNes(const char* name, const char*) {
    const char* dot = strrchr(name, '.');
    return dot && strcmp(dot, ".nes") == 0;
}

struct CountCase {
    const char* what;
    std::vector<const char*> files;    // under the counted folder
    std::vector<const char*> folders;  // made empty
    // A null filter accepts all files.
    CountFilter filter;
    int expected;
};

// The first case gives 3 files, 2 files in "sub" and 1 for "sub" itself, 6 in all. For
// "x/y/z/a.nes" it is one file and three folders, so 4.
TEST(CountFiles, CountsFilesAtEveryDepthAndOneForEachFolderThatHoldsAny) {
    const CountCase cases[] = {
        {"three games and a sub-folder of two",
         {"a.nes", "b.nes", "c.nes", "sub/d.nes", "sub/e.nes"},
         {},
         nullptr,
         6},
        {"an empty sub-folder adds nothing", {"a.nes"}, {"Empty"}, nullptr, 1},
        {"a dot folder is not entered",
         {"a.nes", ".hidden/b.nes", ".hidden/c.nes"},
         {},
         nullptr,
         1},
        {"every depth counts, each folder once", {"x/y/z/a.nes"}, {}, nullptr, 4},
        {"the filter decides for files", {"a.nes", "b.txt", "sub/c.txt"}, {}, onlyNes, 1},
        {"dot files count when the filter lets them", {".a.nes"}, {}, nullptr, 1},
        {"a folder of only filtered files adds nothing", {"sub/a.txt"}, {}, onlyNes, 0},
    };
    for (const CountCase& c : cases) {
        TempRoot root;
        for (const char* f : c.files) root.write(std::string("/roms/") + f, "x");
        for (const char* d : c.folders) root.mkdir(std::string("/roms/") + d);
        // Comes after the writes, so the counted folder exists even for a case that lists no
        // files.
        root.mkdir("/roms");
        EXPECT_EQ(c.expected, countFiles(root.at("/roms"), c.filter)) << c.what;
    }
}

TEST(CountFiles, AMissingFolderCountsNothing) {
    TempRoot root;
    EXPECT_EQ(0, countFiles(root.at("/nowhere"), nullptr));
}

// Through "back" the same folder can be reached under ever longer paths, so comparing paths would
// not end the walk.
TEST(CountFiles, ALinkLoopEndsAndLinkedFilesCount) {
    TempRoot root;
    root.write("/roms/a.nes", "x");
    root.write("/roms/sub/b.nes", "x");
    root.write("/other/c.nes", "x");
    ASSERT_EQ(0, symlink(root.at("/roms").c_str(), root.at("/roms/sub/back").c_str()));
    ASSERT_EQ(0, symlink(root.at("/roms").c_str(), root.at("/roms/self").c_str()));
    ASSERT_EQ(0, symlink(root.at("/other/c.nes").c_str(), root.at("/roms/c.nes").c_str()));
    ASSERT_EQ(0, symlink(root.at("/gone").c_str(), root.at("/roms/dangling").c_str()));
    // a, the linked c, and sub with b; the links back to the root are not entered again.
    EXPECT_EQ(4, countFiles(root.at("/roms"), nullptr));
}

TEST(CountFiles, ALinkLoopBelowTheRootEndsWhereListingsNumberFoldersApart) {
    TempRoot root;
    root.write("/roms/a.nes", "x");
    root.write("/roms/sub/b.nes", "x");
    root.write("/roms/sub/deeper/c.nes", "x");
    ASSERT_EQ(0, symlink(root.at("/roms/sub").c_str(), root.at("/roms/sub/deeper/up").c_str()));
    // The loop starts below the root here, and the count must be the same whether or not listings
    // number folders apart.
    for (bool apart : {false, true}) {
        listingsNumberFoldersApart = apart;
        int n = countFiles(root.at("/roms"), nullptr);
        // Reset before the check, so the switch does not stay on for later tests.
        listingsNumberFoldersApart = false;
        // a; sub with b and deeper with c; the link back to sub is not entered.
        EXPECT_EQ(5, n) << apart;
    }
}

TEST(CountFiles, TypedListingsCountWithoutAStatPerFile) {
    TempRoot root;
    for (int i = 0; i < 40; i++) root.write("/roms/g" + std::to_string(i) + ".nes", "x");
    for (int i = 0; i < 10; i++) root.write("/roms/sub/s" + std::to_string(i) + ".nes", "x");
    const struct {
        bool typed;
        // Without types, the 40 files, "sub" and its 10 files need at least one stat each, so 51.
        // The upper bound of 100 is less than two for each entry.
        int leastStats, mostStats;
    } cases[] = {
        {true, 0, 1},      // the root alone
        {false, 51, 100},  // every entry asked, as the listing cannot tell
    };
    for (const auto& c : cases) {
        listingsWithoutTypes = !c.typed;
        // The counter keeps running across tests, so the difference around the call is what
        // counts.
        int before = statCalls.load();
        int n = countFiles(root.at("/roms"), nullptr);
        int stats = statCalls.load() - before;
        listingsWithoutTypes = false;
        EXPECT_EQ(51, n) << c.typed;
        EXPECT_LE(stats, c.mostStats) << c.typed;
        EXPECT_GE(stats, c.leastStats) << c.typed;
    }
}

}  // namespace
