#include "library/recent_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

class RecentList : public ::testing::Test {
  protected:
    // The folder must exist before a save, as recentlist.json is written straight into it.
    void SetUp() override { root.mkdir("/mnt/SDCARD/Roms"); }
    static std::vector<std::string> labels(const std::list<RecentItem>& list) {
        std::vector<std::string> out;
        for (const RecentItem& r : list) out.push_back(r.label);
        return out;
    }
    // The ROM path comes from the label and the type is fixed at 7, so adding the same label twice
    // means the same game.
    static void addGame(std::list<RecentItem>& list, const std::string& label, bool front = true) {
        Add2RecentList(&list, label.c_str(), "", ("/r/" + label).c_str(), "", 7, front);
    }
    TempRoot root;
};

TEST_F(RecentList, LaunchesMoveToTheFrontAndAFullListDropsItsOldest) {
    std::list<RecentItem> list;
    // A null list, label or launch path is refused with -1. Null ROM and picture paths are
    // allowed, as the app entries below show.
    EXPECT_EQ(-1, Add2RecentList(nullptr, "a", "", "/r/a", "", 7, true));
    EXPECT_EQ(-1, Add2RecentList(&list, nullptr, "", "/r/a", "", 7, true));
    EXPECT_EQ(-1, Add2RecentList(&list, "a", nullptr, "/r/a", "", 7, true));
    for (int i = 1; i <= 20; i++) addGame(list, "g" + std::to_string(i));
    ASSERT_EQ(20u, list.size());
    EXPECT_EQ("g20", list.front().label);
    // g5 is already present, so it moves to the front and nothing is dropped. g21 is new, so it
    // pushes out g1 at the back.
    addGame(list, "g5");
    EXPECT_EQ(20u, list.size()) << "a relaunch moves, it does not grow";
    EXPECT_EQ("g5", list.front().label);
    addGame(list, "g21");
    EXPECT_EQ(20u, list.size());
    EXPECT_EQ("g21", list.front().label);
    EXPECT_EQ("g2", list.back().label) << "g1, the oldest, is gone";
    // The same ROM under another type is another entry.
    Add2RecentList(&list, "g21", "", "/r/g21", "", 8, true);
    // The list is full, so each of these adds also drops its oldest entry. Counting by label shows
    // what the size, still 20, cannot.
    EXPECT_EQ(2, (int)std::count_if(list.begin(), list.end(),
                                    [](const RecentItem& r) { return r.label == "g21"; }));
    // Two ROMs of one name in two folders are two games.
    Add2RecentList(&list, "g21", "", "/other/g21", "", 7, true);
    EXPECT_EQ(3, (int)std::count_if(list.begin(), list.end(),
                                    [](const RecentItem& r) { return r.label == "g21"; }));
}

// A game is the same entry only by its label, ROM path and type together: a ROM launched under
// another name or by another system is an entry of its own.
TEST_F(RecentList, AGameReplacesOnlyTheEntryWithItsLabelRomAndType) {
    const struct {
        const char* label;
        const char* rompath;
        int type;
        size_t entries;
    } cases[] = {
        {"Mario", "/r/Mario.nes", 7, 1},
        {"Mario (J)", "/r/Mario.nes", 7, 2},
        {"Mario", "/r/Mario (J).nes", 7, 2},
        {"Mario", "/r/Mario.nes", 8, 2},
    };
    for (const auto& c : cases) {
        std::list<RecentItem> list;
        captured([&] {
            Add2RecentList(&list, "Mario", "", "/r/Mario.nes", "", 7, true);
            Add2RecentList(&list, c.label, "", c.rompath, "", c.type, true);
        });
        EXPECT_EQ(c.entries, list.size()) << c.label << " " << c.rompath << " " << c.type;
        EXPECT_EQ(c.label, list.front().label);
    }
}

// An app has no ROM path: it is the same entry by its label and launch path together, so a
// relaunch moves it to the front, while another app of its label, or its launch path under
// another label, is an entry of its own.
TEST_F(RecentList, AnAppLaunchedAgainReplacesItsEntryWithTheSameLabelAndLaunchPath) {
    const struct {
        const char* label;
        const char* launch;
        std::vector<std::string> labels;
        const char* backLaunch;  // of the last entry
    } cases[] = {
        {"Tyrian", "/a/run.sh", {"Tyrian", "game"}, ""},
        {"Tyrian", "/b/run.sh", {"Tyrian", "game", "Tyrian"}, "/a/run.sh"},
        {"Tyrian 2000", "/a/run.sh", {"Tyrian 2000", "game", "Tyrian"}, "/a/run.sh"},
    };
    for (const auto& c : cases) {
        std::list<RecentItem> list;
        captured([&] {
            Add2RecentList(&list, "Tyrian", "/a/run.sh", nullptr, nullptr, 3, true);
            addGame(list, "game");
            Add2RecentList(&list, c.label, c.launch, nullptr, nullptr, 3, true);
        });
        EXPECT_EQ(c.labels, labels(list)) << c.label << " " << c.launch;
        EXPECT_EQ(c.launch, list.front().launch) << c.label << " " << c.launch;
        EXPECT_EQ(c.backLaunch, list.back().launch) << c.label << " " << c.launch;
    }
}

TEST_F(RecentList, AGameGivenAnEmptyRomPathReplacesItsTwinAndRemovalGoesByRomPath) {
    std::list<RecentItem> list;
    Add2RecentList(&list, "Tyrian", "/a/run.sh", nullptr, nullptr, 3, true);
    addGame(list, "game");
    Add2RecentList(&list, "Tyrian", "/a/run.sh", "", nullptr, 3, true);
    EXPECT_EQ((std::vector<std::string>{"Tyrian", "game"}), labels(list))
        << "a ROM path given, even an empty one, replaces the twin";
    EXPECT_EQ(1, removeRecentByRompath(&list, "/r/game"));
    EXPECT_EQ(0, removeRecentByRompath(&list, "/r/game"));
    EXPECT_EQ(-1, removeRecentByRompath(nullptr, "/r/game"));
}

// The player's games stay however often one app is started, in the list and in its file.
TEST_F(RecentList, TwentyLaunchesOfOneAppLeaveThePlayersGames) {
    std::list<RecentItem> list;
    captured([&] {
        for (int i = 1; i <= 19; i++) addGame(list, "g" + std::to_string(i));
        for (int i = 0; i < 20; i++)
            Add2RecentList(&list, "Tyrian", "/a/run.sh", nullptr, nullptr, 3, true);
    });
    ASSERT_EQ(20u, list.size());
    EXPECT_EQ("Tyrian", list.front().label);
    EXPECT_EQ("g1", list.back().label) << "the oldest game is still there";
    captured([&] { saveRecentList(&list); });
    std::list<RecentItem> back;
    captured([&] { EXPECT_EQ(20, loadRecentList(&back)); });
    EXPECT_EQ(labels(list), labels(back));

    // A file the earlier rule filled with one app's copies loads as that app once.
    std::string text;
    for (int i = 0; i < 19; i++) text += recentItemLine(list.front()) + "\n";
    text += recentItemLine(list.back()) + "\n";
    root.write("/mnt/SDCARD/Roms/recentlist.json", text);
    std::list<RecentItem> copies;
    captured([&] { EXPECT_EQ(2, loadRecentList(&copies)); });
    EXPECT_EQ((std::vector<std::string>{"Tyrian", "g1"}), labels(copies));
}

TEST_F(RecentList, TheFileRoundTripsLineByLine) {
    std::list<RecentItem> list;
    Add2RecentList(&list, "Tyrian", "/a/run.sh", nullptr, nullptr, 3, true);
    Add2RecentList(&list, "Celeste", "/e/launch.sh", "/r/c.p8", "/i/c.png", 24, true);
    Add2RecentList(&list, "Mario \"1\"", "", "/r/FC/m.nes", "", 7, true);
    saveRecentList(&list);
    // The last one added is the first line. Empty ROM and picture paths leave their keys out,
    // while launch is written even when empty, and quotes in a label are escaped.
    EXPECT_EQ(
        "{\"label\":\"Mario \\\"1\\\"\",\"rompath\":\"/r/FC/m.nes\",\"launch\":\"\",\"type\":7}\n"
        "{\"label\":\"Celeste\",\"rompath\":\"/r/c.p8\",\"imgpath\":\"/i/c.png\",\"launch\":"
        "\"/e/launch.sh\",\"type\":24}\n"
        "{\"label\":\"Tyrian\",\"launch\":\"/a/run.sh\",\"type\":3}\n",
        root.read("/mnt/SDCARD/Roms/recentlist.json"));
    std::list<RecentItem> back;
    EXPECT_EQ(3, loadRecentList(&back));
    ASSERT_EQ(3u, back.size());
    auto it = back.begin();
    EXPECT_EQ("Mario \"1\"", it->label);
    EXPECT_EQ(7, it->type);
    ++it;
    EXPECT_EQ("/i/c.png", it->imgpath);
    EXPECT_EQ("/e/launch.sh", it->launch);
    ++it;
    // The line before has a ROM and a picture path and this one has neither, so values left over
    // from that line would show up here.
    EXPECT_EQ("", it->rompath) << "the app read back after games keeps no ROM path";
    EXPECT_EQ("", it->imgpath);
    EXPECT_EQ(3, it->type);

    clearRecentList(&back);
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(root.exists("/mnt/SDCARD/Roms/recentlist.json"));
}

TEST_F(RecentList, LoadingKeepsTheNewestTwentyAndSkipsBadLines) {
    std::string text;
    for (int i = 1; i <= 25; i++) {
        // Odd entries get type 7 and even ones 8. g3 has none and so takes 8 from g2, even with
        // the two bad lines in between.
        text += "{\"label\":\"g" + std::to_string(i) + "\",\"rompath\":\"/r/" + std::to_string(i) +
                "\",\"launch\":\"\"" +
                (i == 3 ? "" : ",\"type\":" + std::to_string(i % 2 ? 7 : 8)) + "}\n";
        if (i == 2) text += "not json\n{\"rompath\":\"/r/x\",\"launch\":\"\"}\n";
    }
    root.write("/mnt/SDCARD/Roms/recentlist.json", text);
    std::list<RecentItem> list;
    // The first twenty good lines are kept, g1 to g20; the two bad lines do not use up places.
    EXPECT_EQ(20, loadRecentList(&list));
    EXPECT_EQ("g1", list.front().label) << "the first line is the newest";
    EXPECT_EQ("g20", list.back().label);
    auto third = std::next(list.begin(), 2);
    EXPECT_EQ("g3", third->label);
    EXPECT_EQ(8, third->type) << "a line without a type takes the one before";

    // An empty file, blank lines and JSON that is not an object all load as nothing, with 0 rather
    // than an error.
    for (const char* bad : {"", "\n\n", "[1,2]\n"}) {
        root.write("/mnt/SDCARD/Roms/recentlist.json", bad);
        std::list<RecentItem> empty;
        EXPECT_EQ(0, loadRecentList(&empty)) << bad;
    }
    root.remove("/mnt/SDCARD/Roms/recentlist.json");
    std::list<RecentItem> none;
    // A missing file is an empty list and gives 0; -1 is for a null list.
    EXPECT_EQ(0, loadRecentList(&none));
    EXPECT_EQ(-1, loadRecentList(nullptr));
}

// A file from another device or a damaged one may hold far more than the writer ever writes:
// the entries it holds still load, whatever long lines or padding surround them.
TEST_F(RecentList, EntriesLoadPastHugeLinesAndPadding) {
    auto entries = [](int from, int to) {
        std::string text;
        for (int i = from; i <= to; i++)
            text += "{\"label\":\"g" + std::to_string(i) + "\",\"rompath\":\"/r/" +
                    std::to_string(i) + "\",\"launch\":\"\",\"type\":7}\n";
        return text;
    };
    std::string junkLines;
    for (int i = 0; i < 100000; i++) junkLines += "{\"junk\":" + std::to_string(i) + "}\n";
    const std::string hugeLine =
        "{\"label\":\"huge\",\"launch\":\"" + std::string(1 << 20, 'x') + "\",\"type\":3}\n";
    const struct {
        const char* name;
        std::string text;
        size_t loaded;
        const char* back;  // the last entry's label
    } cases[] = {
        {"twenty entries, then 100,000 other lines", entries(1, 20) + junkLines, 20, "g20"},
        {"other lines, then three entries", junkLines + entries(1, 3), 3, "g3"},
        {"a line of a megabyte first", hugeLine + entries(1, 3), 3, "g3"},
        {"a line of a megabyte between", entries(1, 2) + hugeLine + entries(3, 4), 4, "g4"},
        {"a megabyte line never ended", entries(1, 2) + hugeLine.substr(0, 1 << 20), 2, "g2"},
        {"a megabyte of NUL bytes between",
         entries(1, 2) + std::string(1 << 20, '\0') + entries(3, 3), 3, "g3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.write("/mnt/SDCARD/Roms/recentlist.json", c.text);
        std::list<RecentItem> list;
        captured([&] { loadRecentList(&list); });
        ASSERT_EQ(c.loaded, list.size());
        EXPECT_EQ("g1", list.front().label);
        EXPECT_EQ(c.back, list.back().label);
    }
}

// Whatever the writer writes, the reader reads back: twenty entries with long paths are more than
// a settings file may hold, and an entry whose line the reader would skip is not written.
TEST_F(RecentList, TheLargestListSavedLoadsBackWhole) {
    std::list<RecentItem> list;
    captured([&] {
        for (int i = 0; i < 20; i++) {
            const std::string deep(i == 19 ? 4200 : 3900, 'd');
            const std::string n = std::to_string(i);
            Add2RecentList(&list, ("g" + n).c_str(), "", ("/r/" + deep + "/" + n + ".nes").c_str(),
                           ("/i/" + deep + "/" + n + ".png").c_str(), 7, false);
        }
    });
    ASSERT_EQ(20u, list.size());
    std::string log = captured([&] { saveRecentList(&list); });
    EXPECT_NE(std::string::npos, log.find("recent entry g19 of ")) << log;
    const std::string text = root.read("/mnt/SDCARD/Roms/recentlist.json");
    EXPECT_GT(text.size(), 131071u) << "larger than a settings file may be";
    std::list<RecentItem> back;
    captured([&] { EXPECT_EQ(19, loadRecentList(&back)); });
    list.pop_back();
    ASSERT_EQ(list.size(), back.size());
    for (auto a = list.begin(), b = back.begin(); a != list.end(); ++a, ++b) {
        EXPECT_EQ(a->label, b->label);
        EXPECT_EQ(a->rompath, b->rompath);
        EXPECT_EQ(a->imgpath, b->imgpath);
    }
}

// At the reader's line bound (8191 bytes): twenty of the longest lines it takes load back whole,
// and one longer entry, left out, never makes the file too large to load.
TEST_F(RecentList, EntriesAtTheLineBoundLoadBackAfterASave) {
    auto entry = [](int i, size_t lineBytes) {
        RecentItem r;
        r.label = "g" + std::to_string(10 + i);
        r.type = 7;
        r.rompath = "/r/" + std::to_string(10 + i) + "/";
        r.rompath += std::string(lineBytes - recentItemLine(r).size(), 'd');
        return r;
    };
    const struct {
        size_t lastLine;  // the bytes of the twentieth entry's line; the others have 8191
        int loaded;
    } cases[] = {
        {8191, 20},
        {8192, 19},
        {60000, 19},
    };
    for (const auto& c : cases) {
        std::list<RecentItem> list;
        for (int i = 0; i < 20; i++) list.push_back(entry(i, i == 19 ? c.lastLine : 8191));
        ASSERT_EQ(c.lastLine, recentItemLine(list.back()).size());
        captured([&] { saveRecentList(&list); });
        std::list<RecentItem> back;
        captured([&] { EXPECT_EQ(c.loaded, loadRecentList(&back)) << c.lastLine; });
        if (back.size() == 20u) {
            EXPECT_EQ(list.back().rompath, back.back().rompath);
        }
    }
}

// A power cut can leave NUL bytes in the file: they end no text, so no entry after them is lost.
TEST_F(RecentList, NulBytesBetweenLinesLoseNoEntry) {
    const std::string nul(1, '\0');
    auto line = [](const std::string& label) {
        return "{\"label\":\"" + label + "\",\"rompath\":\"/r/" + label +
               "\",\"launch\":\"\",\"type\":7}\n";
    };
    root.write("/mnt/SDCARD/Roms/recentlist.json",
               line("a") + nul + line("b") + nul + nul + "\n" + line("c") + nul);
    std::list<RecentItem> list;
    EXPECT_EQ(3, loadRecentList(&list));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), labels(list));
    EXPECT_EQ("/r/b", std::next(list.begin())->rompath);
}

TEST_F(RecentList, ATwinLineReplacesTheEarlierEntry) {
    root.write("/mnt/SDCARD/Roms/recentlist.json",
               "{\"label\":\"a\",\"rompath\":\"/r/a\",\"launch\":\"\",\"type\":7}\n"
               "{\"label\":\"b\",\"rompath\":\"/r/b\",\"launch\":\"\",\"type\":7}\n"
               "{\"label\":\"a\",\"rompath\":\"/r/a\",\"imgpath\":\"/i/a\",\"launch\":\"\","
               "\"type\":7}\n");
    std::list<RecentItem> list;
    EXPECT_EQ(2, loadRecentList(&list));
    // The third line takes over from the first and stands at its own later place, so a, b, a
    // becomes b, a with the later picture path.
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), labels(list));
    EXPECT_EQ("/i/a", list.back().imgpath);
}

}  // namespace
