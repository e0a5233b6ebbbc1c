/*
 * Round-trips the window stack and the table of folder positions through their JSON files, and
 * feeds the loaders damaged and oversized input. The fixture registers makeKept as the window
 * maker, so restoreWindows builds KeptWindow objects whose onShow calls are logged in shown. The
 * maker is a plain function that cannot reach the fixture, so variables at file scope carry state
 * between it and the running test. SetUp resets them before each test, and paths such as
 * "/tmp/state.json" are reached through the fixture's TempRoot.
 */
#include "library/saved_state.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Holds one "show <type>" entry per onShow call, in call order, so a test sees both which windows
// were shown and in what sequence.
std::vector<std::string> shown;
// Set by makeKept when the state file still exists while a window is being built. It stays true
// until the next SetUp, so one early build among several is enough to fail the check.
bool stateFileSeenWhileBuilding = false;
// Borrowed from the fixture and null outside a running test, which is why makeKept checks it
// before use.
TempRoot* currentRoot = nullptr;

// A window that keeps one number of its own in the saved state.
class KeptWindow : public QuorixWindow {
  public:
    KeptWindow(int title, int type) : QuorixWindow(title, type) {}
    int handleInput() override { return -1; }
    void draw(SDL_Surface*) override {}
    void onHide() override {}
    void onShow() override { shown.push_back("show " + std::to_string(mType)); }
    void saveState(cJSON* state) override { cJSON_AddNumberToObject(state, "currpos", pos); }
    int restoreState(cJSON* state) override {
        // A missing or non-numeric "currpos" leaves pos at 0, because cJSON_IsNumber is false for
        // a null item. The hand-written state files whose elements have only a title and a type
        // depend on this.
        cJSON* p = cJSON_GetObjectItem(state, "currpos");
        if (cJSON_IsNumber(p)) pos = p->valueint;
        return 0;
    }
    void tick() override {}
    int pos = 0;
};

// Type 99 plays the part of a type the maker does not know: it gives nullptr, and restoreWindows
// is expected to skip that element.
QuorixWindow* makeKept(int title, int type) {
    if (currentRoot && currentRoot->exists("/tmp/state.json")) stateFileSeenWhileBuilding = true;
    return type == 99 ? nullptr : new KeptWindow(title, type);
}

class SavedState : public ::testing::Test {
  protected:
    void SetUp() override {
        root.mkdir("/tmp");
        root.mkdir("/mnt");
        shown.clear();
        stateFileSeenWhileBuilding = false;
        currentRoot = &root;
        setRestoredWindowMaker(makeKept);
    }
    void TearDown() override {
        // The maker and the pointer are dropped here, while root is still alive; root is a member
        // and is destroyed only after TearDown.
        setRestoredWindowMaker(nullptr);
        currentRoot = nullptr;
    }
    TempRoot root;
};

TEST_F(SavedState, ThreeWindowsRoundTripAndTheFileIsGoneBeforeTheyAreBuilt) {
    WindowStack stack;
    int positions[] = {0, 7, 42};
    int types[] = {0, 7, 17};
    for (int i = 0; i < 3; i++) {
        // The bottom window has a title id and the other two have -1, so both forms go through the
        // file. The stack takes ownership of each window.
        auto* w = new KeptWindow(i == 0 ? 107 : -1, types[i]);
        w->pos = positions[i];
        stack.emplace_back(w);
    }
    saveWindows(stack, "/tmp/state.json");
    const std::string text = root.read("/tmp/state.json");
    EXPECT_NE(std::string::npos, text.find("\n\t")) << "formatted with tabs: " << text;
    cJSON* doc = cJSON_Parse(text.c_str());
    ASSERT_NE(nullptr, doc);
    // Walking child and next checks the order of the keys, which a lookup by name would not
    // reveal.
    cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItem(doc, "list"), 0);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("title", first->child->string) << "title, then type, then the window's keys";
    EXPECT_STREQ("type", first->child->next->string);
    EXPECT_STREQ("currpos", first->child->next->next->string);
    cJSON_Delete(doc);

    WindowStack restored;
    EXPECT_EQ(3, restoreWindows(restored));
    ASSERT_EQ(3u, restored.size());
    for (int i = 0; i < 3; i++) {
        // The cast is valid because makeKept is the registered maker and builds nothing but
        // KeptWindow.
        auto* w = static_cast<KeptWindow*>(restored[i].get());
        EXPECT_EQ(types[i], w->type());
        EXPECT_EQ(i == 0 ? 107 : -1, w->titleId());
        EXPECT_EQ(positions[i], w->pos);
    }
    // The windows of the first stack were never shown, so these three entries come from the
    // restore alone, bottom window first.
    EXPECT_EQ((std::vector<std::string>{"show 0", "show 7", "show 17"}), shown);
    EXPECT_FALSE(stateFileSeenWhileBuilding);
    EXPECT_FALSE(root.exists("/tmp/state.json"));

    // The restore has just removed the file, so finding none here means that saveWindows did not
    // create one.
    WindowStack empty;
    saveWindows(empty, "/tmp/state.json");
    EXPECT_FALSE(root.exists("/tmp/state.json")) << "an empty stack writes nothing";
}

TEST_F(SavedState, BadStateFilesRestoreNothingAndAreRemoved) {
    struct Case {
        const char* name;
        std::string content;
        int restored;
    };
    // In the case of four elements, the first has no type, the second has a string as its title
    // and the third has the type makeKept refuses. Only the last is built, which gives 1.
    const Case cases[] = {
        {"empty", "", 0},
        {"not JSON", "{\"list\": [", 0},
        {"oversized", "{\"list\":[]}" + std::string(200000, ' '), 0},
        {"no list", "{\"windows\": []}", 0},
        {"incomplete and unknown elements skipped",
         "{\"list\":[{\"title\":1},{\"title\":\"x\",\"type\":3},{\"title\":-1,\"type\":99},"
         "{\"title\":-1,\"type\":8}]}",
         1},
        // a popup saved by an older run would come back as an empty full-screen window
        {"floating window skipped",
         "{\"list\":[{\"title\":-1,\"type\":8},{\"title\":1,\"type\":-1}]}", 1},
    };
    for (const Case& c : cases) {
        root.write("/tmp/state.json", c.content);
        WindowStack stack;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.restored, restoreWindows(stack)) << c.name;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ((size_t)c.restored, stack.size()) << c.name;
        // The cases restore either 0 or 1 windows, so the literal "1 windows restored" covers
        // every case with a non-zero count.
        EXPECT_NE(std::string::npos, out.find(c.restored ? "1 windows restored" : "nothing"))
            << c.name << ": " << out;
        EXPECT_FALSE(root.exists("/tmp/state.json")) << c.name;
    }
    WindowStack stack;
    EXPECT_EQ(0, restoreWindows(stack)) << "no file";
}

// Every window restored builds its list (a database, a folder listing, pictures), so a crafted
// file of thousands of windows would take hundreds of megabytes; a stack the menus open is a few
// windows deep. The bottom windows come back, so B still leads down to the root.
TEST_F(SavedState, AFileOfThousandsOfWindowsBuildsOnlyAStacksWorth) {
    struct Case {
        const char* name;
        int windows;   // in the file
        int restored;  // built and pushed
    };
    const Case cases[] = {
        {"the deepest stack the menus open", 8, 8},
        {"at the bound", kRestoredWindowsMax, kRestoredWindowsMax},
        {"one past it", kRestoredWindowsMax + 1, kRestoredWindowsMax},
        {"as many as the file holds", 3000, kRestoredWindowsMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "{\"list\":[";
        // Each element stores its own index as "currpos", so pos later tells which elements of the
        // file were kept and in what order.
        for (int i = 0; i < c.windows; i++)
            text += (i ? "," : "") + std::string("{\"title\":-1,\"type\":7,\"currpos\":") +
                    std::to_string(i) + "}";
        root.write("/tmp/state.json", text + "]}");
        shown.clear();
        WindowStack stack;
        int restored = 0;
        std::string log = captured([&] { restored = restoreWindows(stack); });
        EXPECT_EQ(c.restored, restored);
        ASSERT_EQ((size_t)c.restored, stack.size());
        EXPECT_EQ((size_t)c.restored, shown.size()) << "only the windows pushed are built";
        for (int i = 0; i < c.restored; i++)
            EXPECT_EQ(i, static_cast<KeptWindow*>(stack[i].get())->pos) << "bottom first";
        // The message must appear exactly when windows were dropped: 8 out of 8 logs nothing,
        // while 3000 in the file does.
        EXPECT_EQ(c.windows > c.restored, log.find("not restored") != std::string::npos) << log;
        EXPECT_FALSE(root.exists("/tmp/state.json"));
    }
}

// A popup open when the launcher is told to stop is not saved: only the windows beneath it.
TEST_F(SavedState, FloatingWindowsAreNotSaved) {
    WindowStack stack;
    stack.emplace_back(new KeptWindow(107, 0));
    stack.emplace_back(new KeptWindow(-1, 2));
    // Type -1 marks the floating window, as in the hand-written state file above.
    stack.emplace_back(new KeptWindow(1, -1));
    captured([&] { saveWindows(stack, "/tmp/state.json"); });
    cJSON* doc = cJSON_Parse(root.read("/tmp/state.json").c_str());
    ASSERT_NE(nullptr, doc);
    cJSON* list = cJSON_GetObjectItem(doc, "list");
    ASSERT_EQ(2, cJSON_GetArraySize(list));
    EXPECT_EQ(0, cJSON_GetObjectItem(cJSON_GetArrayItem(list, 0), "type")->valueint);
    EXPECT_EQ(2, cJSON_GetObjectItem(cJSON_GetArrayItem(list, 1), "type")->valueint);
    cJSON_Delete(doc);
    WindowStack restored;
    captured([&] { restoreWindows(restored); });
    ASSERT_EQ(2u, restored.size());
    EXPECT_EQ(2, restored.back()->type());
}

TEST_F(SavedState, FolderPositionsRoundTripNewestFirst) {
    std::vector<FolderPosition> table;
    setFolderPosition(table, "/r/FC", 1, 0, 4);
    setFolderPosition(table, "/r/GB", 2, 1, 5);
    // Setting a known path again replaces its entry and moves it to the front, so the table has 2
    // entries after 3 calls.
    setFolderPosition(table, "/r/FC", 9, 5, 9);
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ("/r/FC", table[0].rompath) << "the one set last comes first";
    FolderPosition p;
    // The odd value -5 shows that a failed lookup, which returns -1, does not write to p.
    p.pos = -5;
    EXPECT_EQ(-1, getFolderPosition(table, "/r/MD", p));
    EXPECT_EQ(-5, p.pos) << "untouched";
    EXPECT_EQ(0, getFolderPosition(table, "/r/FC", p));
    EXPECT_EQ(9, p.pos);
    EXPECT_EQ(5, p.start);
    EXPECT_EQ(9, p.end);

    saveFolderPositions(table);
    EXPECT_EQ(
        "{\n\t\"list\":\t[{\n\t\t\t\"rompath\":\t\"/r/"
        "FC\",\n\t\t\t\"pos\":\t9,\n\t\t\t\"start\":\t5,"
        "\n\t\t\t\"end\":\t9\n\t\t}, {\n\t\t\t\"rompath\":\t\"/r/GB\",\n\t\t\t\"pos\":\t2,\n\t\t\t"
        "\"start\":\t1,\n\t\t\t\"end\":\t5\n\t\t}]\n}",
        root.read("/mnt/romwinidx.json"));
    std::vector<FolderPosition> loaded;
    EXPECT_EQ(2, loadFolderPositions(loaded));
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ("/r/FC", loaded[0].rompath);
    // The file keeps the order of the table, so "/r/GB" is still second after loading.
    EXPECT_EQ(2, loaded[1].pos);
    EXPECT_TRUE(root.exists("/mnt/romwinidx.json")) << "the position file stays";

    // Unlike saveWindows with an empty stack, an empty table does write: the old positions are
    // replaced by an empty list.
    std::vector<FolderPosition> none;
    saveFolderPositions(none);
    EXPECT_EQ("{\n\t\"list\":\t[]\n}", root.read("/mnt/romwinidx.json"));
}

TEST_F(SavedState, LoadingSkipsIncompleteEntriesAndKeepsTheLaterOfTwins) {
    root.write("/mnt/romwinidx.json",
               "{\"list\":[{\"rompath\":\"/a\",\"pos\":1,\"start\":0,\"end\":4},"
               "{\"rompath\":\"/b\",\"pos\":1,\"start\":0},"
               "{\"rompath\":\"/c\",\"pos\":\"1\",\"start\":0,\"end\":4},"
               "{\"rompath\":\"/a\",\"pos\":3,\"start\":2,\"end\":6}]}");
    std::vector<FolderPosition> table;
    // The result counts the entries accepted, not the rows left. "/b" lacks "end" and "/c" has a
    // string as "pos", so both are skipped. The two "/a" entries count as 2 but share one row,
    // where the later pos of 3 wins.
    EXPECT_EQ(2, loadFolderPositions(table));
    ASSERT_EQ(1u, table.size());
    EXPECT_EQ(3, table[0].pos);
    for (const char* bad : {"", "nonsense", "{\"list\":{}}"}) {
        root.write("/mnt/romwinidx.json", bad);
        // A file that cannot be used must leave the caller's table as it was, so the table starts
        // with one entry here.
        std::vector<FolderPosition> kept = {{"/k", 1, 2, 3}};
        EXPECT_EQ(0, loadFolderPositions(kept)) << bad;
        EXPECT_EQ(1u, kept.size()) << bad;
    }
}

TEST_F(SavedState, FolderPositionsStayBounded) {
    std::vector<FolderPosition> table;
    // Long keys, as deep folders give: the table must still load once written.
    const std::string deep(1500, 'd');
    for (int i = 0; i < 500; i++)
        setFolderPosition(table, "/r/" + deep + std::to_string(i), i, 0, 4);
    EXPECT_EQ(kFolderPositionsMax, table.size());
    EXPECT_EQ(499, table.front().pos) << "the newest kept";
    saveFolderPositions(table);
    std::vector<FolderPosition> loaded;
    int n = loadFolderPositions(loaded);
    // The lower limit rules out a table that agrees with its file only because both are nearly
    // empty.
    EXPECT_GT(n, 50);
    EXPECT_EQ((size_t)n, table.size()) << "what was written is what loads";
    EXPECT_EQ(499, loaded.front().pos);

    // A file written by anyone else with more entries loads only its newest ones.
    std::string text = "{\"list\":[";
    for (size_t i = 0; i < kFolderPositionsMax + 50; i++)
        text += std::string(i ? "," : "") + "{\"rompath\":\"/f" + std::to_string(i) +
                "\",\"pos\":" + std::to_string(i) + ",\"start\":0,\"end\":4}";
    root.write("/mnt/romwinidx.json", text + "]}");
    std::vector<FolderPosition> many;
    loadFolderPositions(many);
    ASSERT_EQ(kFolderPositionsMax, many.size());
    // Entry 0 is first in the file and so counts as the newest; the 50 entries past the bound are
    // the ones left out.
    EXPECT_EQ(0, many.front().pos);
    EXPECT_EQ((int)kFolderPositionsMax - 1, many.back().pos);
}

}  // namespace
