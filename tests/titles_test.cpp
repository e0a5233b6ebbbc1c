/*
 * Checks the table of game titles: lookups by language file and set name, what unknown input
 * gives, and how pointers already handed out fare when the table is replaced. The table is
 * process-wide, and loadTitleLibrary swaps its content while other threads may be reading, so each
 * test starts by loading the shipped files again.
 */
#include "library/titles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kShipped = LAUNCHER_SOURCE_DIR "/res/titles";

class TitlesThreads : public ::testing::Test {
  protected:
    void SetUp() override { loadTitleLibrary(kShipped); }
};

TEST_F(TitlesThreads, TheShippedTableKnowsTheWellKnownSets) {
    const struct {
        const char* name;
        const char* english;  // a part of the English title
        const char* chinese;  // the Chinese title, or null: none
    } cases[] = {
        {"sf2", "Street Fighter II", "街头霸王II"},
        {"kof98", "King of Fighters '98", "拳皇98"},
        {"mslug", "Metal Slug", "合金弹头"},
        {"samsho2", "Samurai Shodown II", "侍魂2 霸王丸地狱变"},
        {"dino", "Cadillacs and Dinosaurs", "恐龙快打"},
        {"ssf2t", "Super Street Fighter II Turbo", "超级街头霸王II X"},
        {"pacman", "Pac-Man", "吃豆人"},
        {"10yard", "10-Yard Fight", nullptr},
    };
    for (const auto& c : cases) {
        const char* en = GetGameName("en.lang", c.name);
        ASSERT_NE(nullptr, en) << c.name;
        // The English title is matched by a part, as it may carry more text; the Chinese one must
        // match in full.
        EXPECT_NE(std::string::npos, std::string(en).find(c.english)) << c.name << ": " << en;
        const char* ch = GetGameName("ch.lang", c.name);
        if (c.chinese)
            EXPECT_STREQ(c.chinese, ch) << c.name;
        else
            EXPECT_EQ(nullptr, ch) << c.name << " has no Chinese title, not the English one";
        EXPECT_STREQ(en, GetGameName("fr.lang", c.name)) << "other languages read English";
    }
}

TEST_F(TitlesThreads, UnknownNamesAndConsolesHaveNoTitle) {
    // Names match exactly: capitals or a file ending make a known set unknown.
    for (const char* name : {"", "zzznotaset", "SF2", "sf2.zip", "nes", "genesis"})
        EXPECT_EQ(nullptr, GetGameName("en.lang", name)) << name;
    EXPECT_EQ(nullptr, GetGameName("en.lang", nullptr));
    EXPECT_EQ(nullptr, GetGameName(nullptr, "zzznotaset"));
    // A null language is no error: a known set still gets a title.
    EXPECT_NE(nullptr, GetGameName(nullptr, "sf2"));
}

TEST_F(TitlesThreads, TheTableIsLargeYetSmallOnDisk) {
    int n = loadTitleLibrary(kShipped);
    EXPECT_GT(n, 20000);
    struct stat en, ch;
    ASSERT_EQ(0, stat((kShipped + "/en.txt").c_str(), &en));
    ASSERT_EQ(0, stat((kShipped + "/ch.txt").c_str(), &ch));
    // Both files together must stay under 2 MiB, that is 2097152 bytes.
    EXPECT_LT(en.st_size + ch.st_size, 2 * 1024 * 1024);
}

TEST_F(TitlesThreads, TitlesStayValidAcrossAReload) {
    const char* before = GetGameName("ch.lang", "mslug");
    ASSERT_NE(nullptr, before);
    std::string copy = before;
    loadTitleLibrary(kShipped);
    // Compares the text, not the address: the old pointer must still lead to the same characters
    // after the reload.
    EXPECT_EQ(copy, before);
}

TEST_F(TitlesThreads, AMissingFolderKnowsNothing) {
    // A failed load empties the table instead of keeping the previous titles.
    EXPECT_EQ(0, loadTitleLibrary("/nonexistent/titles"));
    EXPECT_EQ(nullptr, GetGameName("en.lang", "sf2"));
    loadTitleLibrary(kShipped);
}

TEST_F(TitlesThreads, ManyThreadsAskAtOnceWhileTheTableIsReplaced) {
    std::vector<std::thread> threads;
    std::vector<int> found(6, 0);
    for (int t = 0; t < 6; t++) {
        threads.emplace_back([t, &found] {
            for (int i = 0; i < 2000; i++) {
                // Both sets have a title in both languages, so every lookup must succeed, even in
                // the middle of a reload.
                const char* a = GetGameName(t % 2 ? "ch.lang" : "en.lang", i % 2 ? "sf2" : "kof98");
                // Each thread counts in its own element of a vector that never grows, so no lock
                // is needed.
                if (a && *a) found[t]++;
            }
        });
    }
    loadTitleLibrary(kShipped);
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 6; t++) EXPECT_EQ(2000, found[t]) << t;
}

}  // namespace
