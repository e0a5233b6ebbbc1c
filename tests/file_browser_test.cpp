/*
 * Checks the file browser against a card folder built for each test: which entries are listed and
 * in what order, how folders are entered and left through the directory cache, how rows are drawn,
 * and what choosing a file does. Opening a folder takes two steps, the A key and then the
 * change-folder event it posts, and the tests take that event off the SDL queue and hand it to the
 * menu themselves. The later fixture adds a window stack, a faked free-space reading and an empty
 * recent list. Emulators, languages, windows and queued events are shared state, so they are
 * cleared between tests.
 */
#include "screens/file_browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/builtin_texts.h"
#include "library/catalogue.h"
#include "library/recent_list.h"
#include "library/systems.h"
#include "platform/keybox.h"
#include "platform/probes.h"
#include "runtime/events.h"
#include "runtime/settings.h"
#include "tests/skin_fixture.h"
#include "tests/zip_fixture.h"
#include "ui/dialog.h"
#include "ui/lang.h"
#include "ui/notice.h"
#include "ui/text_menu.h"
#include "ui/window.h"

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Keeps the order of the rows, so comparing the result with a literal list checks the sorting as
// well as the selection.
std::vector<std::string> namesOf(const FileRows& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r->name);
    return names;
}

// The static_cast holds because the browser's rows are ListItem objects; it does no check at run
// time, so a menu with another kind of row must not be passed here.
std::vector<std::string> namesOf(FileBrowserMenu& menu) {
    std::vector<std::string> names;
    for (int i = 0; i < menu.count(); i++)
        names.push_back(static_cast<ListItem*>(menu.getItem(i))->name);
    return names;
}

// Takes every user event of the queue; returns how many change-folder events it held.
int drainChdirEvents() {
    // Events of other kinds are taken off the queue and dropped too, so nothing posted before this
    // call can still be read after it.
    SDL_Event ev;
    int n = 0;
    while (SDL_PollEvent(&ev))
        if (ev.type == SDL_USEREVENT && ev.user.code == event_chdir) n++;
    return n;
}

class FileBrowserTest : public SkinFixture {
  protected:
    // The base SetUp comes first because root is used right after it. The queue is emptied so that
    // a change-folder event left from earlier cannot be mistaken for one this test posts.
    void SetUp() override {
        SkinFixture::SetUp();
        card = root.at("/mnt/SDCARD");
        root.mkdir("/mnt/SDCARD");
        drainChdirEvents();
    }
    void TearDown() override {
        // The list of custom emulators is global and the file filter reads it: an entry left here
        // would make later tests list more extensions.
        customEmulators.clear();
        drainChdirEvents();
        SkinFixture::TearDown();
    }
    // A file under the card, its folders made on the way.
    void file(const std::string& rel, const std::string& content = "x") const {
        root.write("/mnt/SDCARD/" + rel, content);
    }
    void folder(const std::string& rel) const { root.mkdir("/mnt/SDCARD/" + rel); }
    // Chooses the row named name and delivers the change-folder event it posts.
    int choose(FileBrowserMenu& menu, const std::string& name) {
        for (int i = 0; i < menu.count(); i++) {
            if (static_cast<ListItem*>(menu.getItem(i))->name != name) continue;
            menu.restorePos(i, 0, 0);
            int r = menu.handleCode(key_a);
            if (drainChdirEvents() > 0) menu.handleCode(event_chdir);
            return r;
        }
        // ADD_FAILURE marks the test as failed but lets it run on, so a value still has to be
        // returned after it.
        ADD_FAILURE() << "no row " << name;
        return -100;
    }

    // The real path of the card folder, as root.at maps it. Expected paths and log lines are built
    // from it.
    std::string card;
};

// One entry for each rule of the filter. A dot folder is left out while a dot file with a known
// extension stays, "COPYING" is listed but "copying.txt" is not, and a zip counts by what it
// holds.
TEST_F(FileBrowserTest, RootAndSubFolderListings) {
    folder(".hidden");
    folder("Roms");
    folder("a..");
    folder("..secret");
    file("game.nes");
    file("readme.txt");
    file(".dot.gba");
    file("Quorin_Update.ZIP", zipWithEntry("updater", "#!/bin/sh\n"));
    file("quorin_x.zip", zipWithEntry("other", "o"));
    file("quorin_bad.zip", "no archive");
    {
        ZipFixture locked = zipOf({zipEntry("updater", "#!/bin/sh\n")});
        // Encryption covers an entry's data, not its name, so "updater" can still be found and
        // this package is listed like the plain one.
        locked.entries[0].encrypted = true;
        file("quorin_locked.zip", locked.build());
    }
    file("COPYING");
    file("copying.txt");
    file("LICENSE.txt");
    file("license");
    // A link is judged by its target: the one to a game is listed as a file, the one to a missing
    // file is left out, and the one to a folder becomes a folder row.
    ASSERT_EQ(symlink((card + "/game.nes").c_str(), (card + "/link.nes").c_str()), 0);
    ASSERT_EQ(symlink((card + "/gone.nes").c_str(), (card + "/dead.nes").c_str()), 0);
    ASSERT_EQ(symlink((card + "/Roms").c_str(), (card + "/RomsLink").c_str()), 0);
    // A pipe with a game's extension must not be listed: the name alone is not enough.
    ASSERT_EQ(mkfifo((card + "/pipe.nes").c_str(), 0644), 0);
    file("Roms/ space.nes");
    file("Roms/!bang.gb");
    file("Roms/#hash.md");
    folder("Roms/(sub)");
    file("Roms/-dash.pce");
    file("Roms/FC.nes");
    folder("Roms/.cache");

    // The capture surrounds the constructor because that is where the root folder is read and
    // logged.
    testing::internal::CaptureStdout();
    FileBrowserMenu menu(card);
    std::string log = testing::internal::GetCapturedStdout();
    // The order is by byte value, so "." comes first and upper case precedes lower case: "Roms"
    // stands before "a..", and "LICENSE.txt" far above "license".
    EXPECT_EQ(namesOf(menu),
              (std::vector<std::string>{".dot.gba", "COPYING", "LICENSE.txt", "Quorin_Update.ZIP",
                                        "Roms", "RomsLink", "a..", "game.nes", "license",
                                        "link.nes", "quorin_locked.zip"}));
    EXPECT_TRUE(contains(log, "Can't found updater in quorin_x.zip")) << log;
    EXPECT_TRUE(contains(log, "loaddir " + card + " 11\n")) << log;

    // Kinds: folders (the link to one included) are folder rows.
    for (int i = 0; i < menu.count(); i++) {
        ListItem* item = static_cast<ListItem*>(menu.getItem(i));
        auto* a = dynamic_cast<FileAction*>(item->theaction);
        ASSERT_NE(a, nullptr);
        bool isFolder = item->name == "Roms" || item->name == "RomsLink" || item->name == "a..";
        EXPECT_EQ(a->kind, isFolder ? FILE_KIND_FOLDER : FILE_KIND_FILE) << item->name;
        EXPECT_EQ(a->path, card + "/" + item->name);
        EXPECT_FALSE(a->up);
    }

    choose(menu, "Roms");
    // The parent row is sorted like the rest and is not pinned to the top. Space, "!", "#", "("
    // and "-" all have lower byte values than ".", so ".." lands at index 5, just before "FC.nes".
    EXPECT_EQ(namesOf(menu), (std::vector<std::string>{" space.nes", "!bang.gb", "#hash.md",
                                                       "(sub)", "-dash.pce", "..", "FC.nes"}));
    auto* up = dynamic_cast<FileAction*>(static_cast<ListItem*>(menu.getItem(5))->theaction);
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(up->up);
    EXPECT_EQ(up->kind, FILE_KIND_FOLDER);
}

// Without custom emulators, neither a plain zip nor a package under ".bin" is listed. "GBA" next
// to "gba" shows that case does not matter, and on a case-sensitive file system they are two files
// and two rows.
TEST_F(FileBrowserTest, EveryExtensionOfTheSystemsIsListed) {
    const char* exts[] = {"smc", "fig", "sfc", "gd3", "gd7", "dx2", "bsx", "swc", "gen", "md",
                          "smd", "32x", "sms", "rom", "gg",  "sg",  "nes", "fds", "unf", "unif",
                          "gba", "agb", "gbz", "pbp", "iso", "cue", "gb",  "gbc", "pce", "GBA"};
    std::vector<std::string> expected;
    for (const char* e : exts) {
        file(std::string("g.") + e);
        expected.push_back(std::string("g.") + e);
    }
    file("g.zip");
    file("g.txt");
    file("g.ips");
    // A package with "updater" counts only under a ".zip" extension.
    file("quorin_update.bin", zipWithEntry("updater", "#!/bin/sh\n"));
    // Sorted by bytes to match the listing, which puts "g.GBA" ahead of the lower-case names and
    // the digit of "g.32x" ahead of both.
    std::sort(expected.begin(), expected.end());
    FileRows rows;
    EXPECT_EQ(loaddir(rows, card, fileBrowserFilter, DirCache::kListingLimit, false),
              int(expected.size()));
    EXPECT_EQ(namesOf(rows), expected);

    // A custom emulator's extensions are listed too, in any case.
    EmuInfo emu;
    emu.label = "Lynx";
    emu.extlist = {"lnx", "zip"};
    customEmulators.push_back(emu);
    // No such file exists on the card, so the answer comes from the name alone: "LNX" matches the
    // emulator's "lnx".
    EXPECT_EQ(fileBrowserFilter("g.LNX", (card + "/g.LNX").c_str()), 1);
    EXPECT_EQ(fileBrowserFilter("g.zip", (card + "/g.zip").c_str()), 1);
    // Once an emulator claims "zip", an archive with the package prefix is accepted as a game,
    // even though the file at the given path holds no "updater".
    EXPECT_EQ(fileBrowserFilter("quorin_bad.zip", (card + "/g.txt").c_str()), 1);
    EXPECT_EQ(fileBrowserFilter("g.txt", (card + "/g.txt").c_str()), 0);
}

// Five files and a limit of 3. Which three are kept depends on the order in which the file system
// returns them, so the test checks their number and sorting but not their names.
TEST_F(FileBrowserTest, ListingStopsAtItsLimitAndStaysSorted) {
    for (const char* n : {"e.nes", "c.nes", "a.nes", "d.nes", "b.nes"}) file(n);
    FileRows rows;
    EXPECT_EQ(loaddir(rows, card, fileBrowserFilter, 3, false), 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const auto& a, const auto& b) { return a->name < b->name; }));
    testing::internal::CaptureStdout();
    FileRows none;
    // A folder that cannot be read gives 0 rows and still logs its "loaddir" line.
    EXPECT_EQ(loaddir(none, card + "/missing", fileBrowserFilter, 3, true), 0);
    EXPECT_TRUE(contains(testing::internal::GetCapturedStdout(), "loaddir " + card + "/missing 0"));
}

TEST_F(FileBrowserTest, WalksDownAndBackUpThroughTheCache) {
    file("top.nes");
    file("Roms/FC/mario.nes");
    file("Roms/luigi.nes");
    FileBrowserMenu menu(card);
    EXPECT_EQ(namesOf(menu), (std::vector<std::string>{"Roms", "top.nes"}));

    testing::internal::CaptureStdout();
    EXPECT_EQ(choose(menu, "Roms"), 0);
    EXPECT_EQ(namesOf(menu), (std::vector<std::string>{"..", "FC", "luigi.nes"}));
    choose(menu, "FC");
    EXPECT_EQ(namesOf(menu), (std::vector<std::string>{"..", "mario.nes"}));
    // FC was the second row; the new folder starts on its first.
    EXPECT_EQ(menu.currentIndex(), 0);
    // paths() is the chain from the root to the folder shown. Going up shortens it, while the
    // listings already read stay cached for the way back.
    EXPECT_EQ(menu.dirCache().paths(),
              (std::vector<std::string>{card, card + "/Roms", card + "/Roms/FC"}));
    // Moves the cursor off row 0, though choose sets it again before pressing A. After going up,
    // the cursor is on row 0 and not on row 1, where "FC" stands: the earlier position is not
    // restored.
    menu.restorePos(1, 0, 0);
    choose(menu, "..");
    EXPECT_EQ(menu.currentIndex(), 0);
    choose(menu, "..");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(namesOf(menu), (std::vector<std::string>{"Roms", "top.nes"}));
    EXPECT_EQ(menu.currentIndex(), 0);
    EXPECT_EQ(menu.dirCache().paths(), (std::vector<std::string>{card}));
    // Going back up read no folder again.
    EXPECT_TRUE(contains(log, "found menu for " + card + "/Roms\n")) << log;
    EXPECT_TRUE(contains(log, "found menu for " + card + "\n")) << log;
    // The space after the path matters: the log does hold "loaddir" lines for Roms and FC, whose
    // paths go on with "/", and this search must match the root's line alone.
    EXPECT_EQ(log.find("loaddir " + card + " "), std::string::npos) << log;
    EXPECT_TRUE(contains(log, "change dir " + card + "/Roms/FC/..\n")) << log;

    // B leaves from any depth.
    choose(menu, "Roms");
    // B gives 1 inside Roms too, so it closes the browser and does not step up one folder; going
    // up is done through the ".." row.
    EXPECT_EQ(menu.handleCode(key_b), 1);
    EXPECT_EQ(menu.handleCode(key_nenu_key), LIST_MENU);
}

// A folder taken from the cache is announced once, by the cache; only a folder read from the
// card reports the listing it now shows.
TEST_F(FileBrowserTest, CacheHitsLogOnlyTheFoundFolder) {
    file("Roms/a.nes");
    FileBrowserMenu menu(card);
    choose(menu, "Roms");
    struct Step {
        const char* row;
        std::string log;
    } steps[] = {
        {"..", "change dir " + card + "/Roms/..\nfound menu for " + card + "\n"},
        {"Roms", "change dir " + card + "/Roms\nfound menu for " + card + "/Roms\n"},
    };
    for (const Step& s : steps) {
        testing::internal::CaptureStdout();
        choose(menu, s.row);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\n" + s.log) << s.row;
    }
}

// Going up must be decided by the whole name. A check of just the last two characters would take
// "abc.." for the parent row and show the root again.
TEST_F(FileBrowserTest, FolderNamedLikeParentGoesDown) {
    file("Roms/abc../inner.nes");
    FileBrowserMenu menu(card);
    choose(menu, "Roms");
    choose(menu, "abc..");
    EXPECT_EQ(namesOf(menu), (std::vector<std::string>{"..", "inner.nes"}));
    EXPECT_EQ(menu.dirCache().paths().back(), card + "/Roms/abc..");
}

// Both presses come before either event is handled, as with a quick double press. The keys are
// sent directly because choose would deliver the first event at once.
TEST_F(FileBrowserTest, DoubleAOnAFolderOpensItOnce) {
    file("Roms/a.nes");
    FileBrowserMenu menu(card);
    menu.restorePos(0, 0, 0);
    EXPECT_EQ(menu.handleCode(key_a), 0);
    EXPECT_EQ(menu.handleCode(key_a), 0);
    EXPECT_EQ(menu.pendingFolder(), card + "/Roms");
    EXPECT_EQ(drainChdirEvents(), 2);
    menu.handleCode(event_chdir);
    // The second event must change nothing. Were the folder entered again, the chain would hold
    // Roms twice.
    menu.handleCode(event_chdir);
    EXPECT_EQ(menu.dirCache().paths(), (std::vector<std::string>{card, card + "/Roms"}));
    EXPECT_EQ(namesOf(menu), (std::vector<std::string>{"..", "a.nes"}));
}

TEST_F(FileBrowserTest, KeysMoveWithWrapAround) {
    file("a.nes");
    file("b.nes");
    file("c.nes");
    FileBrowserMenu menu(card);
    // Up from row 0 of three goes to row 2, and down from there returns to row 0. A key that just
    // moves the cursor, or does nothing, gives -1.
    EXPECT_EQ(menu.handleCode(key_up), -1);
    EXPECT_EQ(menu.currentIndex(), 2);
    EXPECT_EQ(menu.handleCode(key_down), -1);
    EXPECT_EQ(menu.currentIndex(), 0);
    // No page keys in the browser.
    EXPECT_EQ(menu.handleCode(key_hotkey2), -1);
    EXPECT_EQ(menu.currentIndex(), 0);
}

// An empty folder below the root still has its parent row, so there is a way out. A root that
// cannot be read has no rows at all, and then A and getItem must cope with an index that points at
// nothing.
TEST_F(FileBrowserTest, EmptyFolderAndEmptyRoot) {
    folder("Empty");
    FileBrowserMenu menu(card);
    choose(menu, "Empty");
    EXPECT_EQ(namesOf(menu), (std::vector<std::string>{".."}));
    FileBrowserMenu none(card + "/missing");
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.handleCode(key_a), -1);
    EXPECT_EQ(none.getItem(0), nullptr);
}

TEST_F(FileBrowserTest, FilesWithoutARuleDoNothing) {
    folder("docs.md");
    file("docs.md/LICENSE");
    file("LICENSE.txt");
    file("COPYING");
    FileBrowserMenu menu(card);
    testing::internal::CaptureStdout();
    // The two results differ: a name without an extension gives -1 and a log line, while "txt" is
    // an extension that has no rule and gives 0.
    EXPECT_EQ(choose(menu, "COPYING"), -1);
    EXPECT_EQ(choose(menu, "LICENSE.txt"), 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(log, "openfile_action no suffix " + card + "/COPYING")) << log;
    choose(menu, "docs.md");
    testing::internal::CaptureStdout();
    // The folder's ".md" is not the file's extension.
    EXPECT_EQ(choose(menu, "LICENSE"), -1);
    log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(log, "openfile_action no suffix " + card + "/docs.md/LICENSE")) << log;
}

// Three folders of 15000 rows: once the third is read the cache holds 45003 rows, and the least
// recently used listing goes.
// Room is made before a folder is read: the listing just loaded may take the rows above the cap,
// and the next folder read first drops least recently used listings until the cap holds.
TEST_F(FileBrowserTest, CacheDropsLeastRecentlyUsedListingsBeforeTheNextLoad) {
    folder("D");
    for (const char* f : {"A", "B", "C"}) {
        folder(f);
        for (int i = 0; i < 15000; i++) {
            std::string p = card + "/" + f + "/" + std::to_string(i) + ".nes";
            int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    testing::internal::CaptureStdout();
    DirCache cache(fileBrowserFilter);
    cache.openRoot(card);
    // Each return to the root makes it the most recently used listing again. That is why it stands
    // ahead of B and A below, although it was read first.
    cache.childdir(card + "/A");
    cache.parentdir();
    cache.childdir(card + "/B");
    cache.parentdir();
    // 4 for the root plus 2 times 15001. This is below the cap, so reading C drops nothing and
    // takes the total to 30006 + 15001 = 45007.
    EXPECT_EQ(cache.totalItems(), 30006u);
    EXPECT_EQ(cache.cachedPaths(), (std::vector<std::string>{card, card + "/B", card + "/A"}));
    FileRows* c = cache.childdir(card + "/C");
    EXPECT_EQ(c->size(), 15001u);
    EXPECT_EQ(cache.cachedPaths(),
              (std::vector<std::string>{card + "/C", card, card + "/B", card + "/A"}));
    EXPECT_EQ(cache.totalItems(), 45007u);
    cache.parentdir();
    // Before D is read, the total of 45007 is over the cap, and A, the least recently used, goes:
    // 45007 - 15001 = 30006. D is empty and adds just its ".." row, which gives 30007.
    cache.childdir(card + "/D");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cache.cachedPaths(),
              (std::vector<std::string>{card + "/D", card, card + "/C", card + "/B"}));
    EXPECT_EQ(cache.totalItems(), 30007u);
}

// A chain root -> A -> B -> C -> D whose listings hold 2, 19998, 20000, 2 and 1 rows: a load
// with exactly 40000 rows cached drops nothing, one with 40001 or more drops listings from the
// least recently used end only until 40000 or fewer remain, and the root read again shows no "..".
TEST_F(FileBrowserTest, CacheCapIsExactAndAReloadedRootHasNoParentRow) {
    file("z.nes");
    folder("A/B/C/D");
    // ASSERT_GE returns from the enclosing function without a value, so this lambda must return
    // void.
    auto games = [&](const std::string& rel, int n) {
        for (int i = 0; i < n; i++) {
            std::string p = card + "/" + rel + "/" + std::to_string(i) + ".nes";
            int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    };
    // With ".." and the sub-folder B, 19996 games make 19998 rows. In the same way, 19998 games in
    // B make 20000, and with the root's 2 rows the total is exactly 40000.
    games("A", 19996);
    games("A/B", 19998);
    testing::internal::CaptureStdout();
    DirCache cache(fileBrowserFilter);
    cache.openRoot(card);
    cache.childdir(card + "/A");
    EXPECT_EQ(cache.childdir(card + "/A/B")->size(), 20000u);
    EXPECT_EQ(cache.totalItems(), 40000u);
    cache.childdir(card + "/A/B/C");
    EXPECT_EQ(cache.cachedPaths(),
              (std::vector<std::string>{card + "/A/B/C", card + "/A/B", card + "/A", card}));
    EXPECT_EQ(cache.totalItems(), 40002u);
    // 40002 rows are over the cap, so the root's 2 rows go and 40000 remain, which is enough. D
    // then adds its one row for 40001.
    cache.childdir(card + "/A/B/C/D");
    EXPECT_EQ(cache.cachedPaths(), (std::vector<std::string>{card + "/A/B/C/D", card + "/A/B/C",
                                                             card + "/A/B", card + "/A"}));
    EXPECT_EQ(cache.totalItems(), 40001u);
    // Steps from D up to A, whose listings are all still cached. The root is still in the chain of
    // paths, though its rows were dropped.
    for (int i = 0; i < 3; i++) cache.parentdir();
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    // The root has to be read again. 40001 rows are over the cap, so D, by now the least recently
    // used, is dropped first. Whether ".." is added depends on the folder's place in the chain, so
    // the root must not gain one here.
    FileRows* top = cache.parentdir();
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(namesOf(*top), (std::vector<std::string>{"A", "z.nes"}));
    EXPECT_TRUE(contains(log, "loaddir " + card + " 2\n")) << log;
    EXPECT_EQ(cache.cachedPaths(),
              (std::vector<std::string>{card, card + "/A", card + "/A/B", card + "/A/B/C"}));
    EXPECT_EQ(cache.paths(), (std::vector<std::string>{card}));
}

// The bar, the folder icon and the file icon get clearly different colours, so that one pixel
// tells which of them was drawn there.
TEST_F(FileBrowserTest, DrawsIconsSelectionAndNames) {
    writeSkinImage("skin/list-selected-bg.png", 300, 32, 200, 0, 0);
    writeSkinImage("skin/file-folder-icon.png", 16, 16, 0, 0, 250);
    writeSkinImage("skin/file-default-icon.png", 12, 12, 250, 250, 250);
    folder("Roms");
    file("game.nes");
    FileBrowserMenu menu(card);
    // The theme's own folder is on the card too.
    ASSERT_EQ(namesOf(menu), (std::vector<std::string>{"Roms", "Themes", "game.nes"}));
    // Rows are 32 pixels high and start at y 38, so row 2 begins at 38 + 64 = 102 and its middle
    // is at 118.
    menu.setRect({0, 38, 300, 164});
    menu.restorePos(2, 0, 0);
    SDL_Surface* s = blankSurface32();
    menu.draw(s);
    Uint8 r, g, b;
    // Row 0, the folder: its icon at x 10, vertically centred.
    pixelAt(s, 10 + 8, 38 + 16, &r, &g, &b);
    EXPECT_EQ(int(b), 250);
    EXPECT_EQ(int(r), 0);
    // Row 2, the cursor: the selection bar behind it and the file icon on it.
    pixelAt(s, 290, 38 + 64 + 16, &r, &g, &b);
    EXPECT_EQ(int(r), 200);
    pixelAt(s, 290, 38 + 32 + 16, &r, &g, &b);
    EXPECT_EQ(int(r), 0);
    pixelAt(s, 10 + 6, 38 + 64 + 16, &r, &g, &b);
    EXPECT_EQ(int(g), 250);
    // The names start 5 pixels after the icons.
    InkSpan folderName = inkSpan(s, Ink::Text, 0, 38, 300, 38 + 32);
    ASSERT_FALSE(folderName.empty());
    EXPECT_GE(folderName.left, 10 + 16 + 5);
    // The 3 pixels of slack allow for the blank space a glyph may have at its left edge.
    EXPECT_LE(folderName.left, 10 + 16 + 5 + 3);
    SDL_FreeSurface(s);
}

// The height of 164 holds five rows of 32. pageEnd is the last visible row itself, so the first
// page runs from 0 to 4.
TEST_F(FileBrowserTest, PageFollowsTheCursor) {
    for (int i = 0; i < 8; i++) file("g" + std::to_string(i) + ".nes");
    FileBrowserMenu menu(card);
    menu.setRect({0, 38, 300, 164});
    SDL_Surface* s = blankSurface32();
    menu.draw(s);
    EXPECT_EQ(menu.pageStart(), 0);
    EXPECT_EQ(menu.pageEnd(), 4);
    // Six steps put the cursor on row 6. The page moves just far enough to show it as the last
    // row, giving 2 to 6.
    for (int i = 0; i < 6; i++) menu.handleCode(key_down);
    menu.draw(s);
    EXPECT_EQ(menu.pageStart(), 2);
    EXPECT_EQ(menu.pageEnd(), 6);
    menu.handleCode(key_down);
    menu.handleCode(key_down);  // wraps to the first row
    menu.draw(s);
    EXPECT_EQ(menu.pageStart(), 0);
    EXPECT_EQ(menu.pageEnd(), 4);
    SDL_FreeSurface(s);
}

// The probe receives just a path and a result to fill, so a test sets the free space through this
// variable, in units of 2^20 bytes: 450 becomes 471859200.
int freeMB = 0;
int freeSpace(const std::string&, FileSystemSpace* out) {
    out->total = 8ull << 30;
    out->free = uint64_t(freeMB) << 20;
    return 0;
}

// Choosing files: a window stack to open dialogs and notices on, a card with room to spare, and
// what a launch writes to.
class FileActionTest : public FileBrowserTest {
  protected:
    // Puts an empty recent list, an exit status of 0 and plenty of space in place, so that
    // whatever a test finds there later came from its own launch.
    void SetUp() override {
        FileBrowserTest::SetUp();
        root.write("/proc/mounts", "/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0\n");
        root.write("/proc/swaps", "Filename\tType\tSize\tUsed\tPriority\n");
        root.mkdir("/tmp");
        root.mkdir("/sys/module/gpio_keys_polled/parameters");
        InitKeyShm(&keyShm);
        freeMB = 4096;
        setSpaceProbe(freeSpace);
        recentList.clear();
        setExitStatus(0);
        // The global pointer refers to a member of this fixture, so TearDown has to reset it
        // before the fixture is destroyed.
        windowStack = &stack;
    }
    void TearDown() override {
        // Windows are freed while the skin and the window pointer are still in place; the base
        // TearDown runs last.
        freeAllWindows(stack);
        discardPendingWindows();
        windowStack = nullptr;
        recentList.clear();
        setExitStatus(0);
        setSpaceProbe(nullptr);
        UninitKeyShm(&keyShm);
        FileBrowserTest::TearDown();
    }
    // Skips the menu and its filter, so even a file the browser would not list can be opened. In
    // tests of this fixture the name hides the POSIX open.
    int open(const std::string& rel) {
        FileAction action(card + "/" + rel, FILE_KIND_FILE);
        return action.dowork(rel);
    }
    // Null for an empty stack. A dynamic_cast of null is null as well, so the checks on the
    // window's type also fail when no window was opened.
    QuorixWindow* top() const { return stack.empty() ? nullptr : stack.back().get(); }
    std::string commandFile() const {
        return root.exists("/tmp/cmd_to_run.sh") ? root.read("/tmp/cmd_to_run.sh") : "";
    }
    // Presses and releases A for the window on top.
    int pressA() {
        SDL_Event ev = {};
        ev.type = SDL_KEYUP;
        ev.key.keysym.sym = SDLK_SPACE;
        SDL_PushEvent(&ev);
        return top()->handleInput();
    }

    WindowStack stack;
};

// Choosing a package just asks. The upgrade file appears after A confirms the dialog, and the
// command file stays unwritten because the exit status carries the request.
TEST_F(FileActionTest, AcceptedUpdatePackageIsLeftForTheInstaller) {
    file("quorin_Update.ZIP", zipWithEntry("updater", "#!/bin/sh\n", 8));
    EXPECT_EQ(open("quorin_Update.ZIP"), 0);
    ASSERT_NE(dynamic_cast<DialogWindow*>(top()), nullptr);
    EXPECT_FALSE(root.exists("/tmp/.try_upgrade_file"));
    EXPECT_EQ(pressA(), RESULT_RUN_COMMAND);
    EXPECT_EQ(root.read("/tmp/.try_upgrade_file"), card + "/quorin_Update.ZIP");
    EXPECT_EQ(exitStatus(), 3);
    EXPECT_EQ(commandFile(), "");
}

TEST_F(FileActionTest, LowSpaceShowsANoticeAndWritesNothing) {
    file("quorin_update.zip", zipWithEntry("updater", "#!/bin/sh\n"));
    freeMB = 450;
    EXPECT_EQ(open("quorin_update.zip"), 0);
    auto* notice = dynamic_cast<NotifyWindow*>(top());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "SD space low\n450M left");
    // 500 is enough where 450 was not. The earlier notice stays on the stack, and top() sees the
    // dialog opened above it.
    freeMB = 500;
    EXPECT_EQ(open("quorin_update.zip"), 0);
    EXPECT_NE(dynamic_cast<DialogWindow*>(top()), nullptr);
    EXPECT_FALSE(root.exists("/tmp/.try_upgrade_file"));
}

// The low-space text is a printf format from a language file on the card: a translation whose
// conversions differ from the English ones must not be used as the format.
TEST_F(FileActionTest, LowSpaceNoticeNeverFormatsAForeignConversion) {
    file("quorin_update.zip", zipWithEntry("updater", "#!/bin/sh\n"));
    freeMB = 450;
    struct Case {
        const char* translation;
        const char* shown;
    } cases[] = {
        {"Wenig Platz\n%dM frei", "Wenig Platz\n450M frei"},
        {"Wenig Platz %s %s %s", "SD space low\n450M left"},
        {"%n%n%d", "SD space low\n450M left"},
    };
    for (const Case& c : cases) {
        LangEntry lang;
        lang.file = "xx.lang";
        lang.name = "Test";
        // Starts from the full set of built-in texts, so that just the entry under test differs.
        for (int i = 0; i < kLangStringCount; i++) lang.strings.push_back(builtinTexts[i]);
        lang.strings[58] = c.translation;
        languages.assign(1, lang);
        set_language_file("xx.lang");
        testing::internal::CaptureStdout();
        EXPECT_EQ(open("quorin_update.zip"), 0);
        testing::internal::GetCapturedStdout();
        auto* notice = dynamic_cast<NotifyWindow*>(top());
        ASSERT_NE(notice, nullptr) << c.translation;
        EXPECT_EQ(notice->text(), c.shown) << c.translation;
    }
    // Languages are global, and the test language would otherwise stay selected for the tests that
    // follow.
    languages.clear();
    set_language_file("");
}

TEST_F(FileActionTest, FailedUpgradeWriteShowsANoticeAndStays) {
    // Makes the target a folder that is not empty, so it can neither be opened for writing nor be
    // replaced by a file.
    root.mkdir("/tmp/.try_upgrade_file/in-the-way");
    testing::internal::CaptureStdout();
    EXPECT_EQ(writeUpgradeFile((card + "/quorin_update.zip").c_str()), RESULT_CLOSE_ANY);
    testing::internal::GetCapturedStdout();
    // The notice waits among the pending windows and not on the stack. The exit status must stay
    // 0, or a failed write would still ask for the upgrade.
    ASSERT_EQ(pendingWindows.size(), 1u);
    auto* notice = dynamic_cast<NotifyWindow*>(pendingWindows.back().get());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "save fail");
    EXPECT_EQ(exitStatus(), 0);
}

// The "quorin_" prefix alone makes no update package: a game keeps its extension's emulator, and
// a file that is no archive with "updater" is offered nothing.
TEST_F(FileActionTest, OnlyACheckedArchiveIsAnUpdatePackage) {
    file("quorin_mario.nes");
    file("quorin_fake.zip", "not an archive");
    // The entry name is compared with its case, so "Updater" does not count as "updater".
    file("quorin_other.zip", zipWithEntry("Updater", "x"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(open("quorin_fake.zip"), 0);
    EXPECT_EQ(open("quorin_other.zip"), 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stack.empty());
    EXPECT_TRUE(contains(log, "Can't found updater in quorin_other.zip")) << log;
    EXPECT_EQ(open("quorin_mario.nes"), RESULT_RUN_COMMAND);
    EXPECT_TRUE(contains(commandFile(), "/usr/quorin/bin/fceux \"" + card + "/quorin_mario.nes\""))
        << commandFile();
    for (const auto& w : stack) EXPECT_EQ(dynamic_cast<DialogWindow*>(w.get()), nullptr);
    EXPECT_FALSE(root.exists("/tmp/.try_upgrade_file"));
}

TEST_F(FileActionTest, GamesStartWithTheirSystemOrCustomEmulator) {
    // The folder is not one of the system's own, so the emulator is found by the extension. The
    // space in the name shows why the command has to quote the path.
    file("Games/Mega Man.nes");
    EXPECT_EQ(open("Games/Mega Man.nes"), RESULT_RUN_COMMAND);
    const std::string bin = root.at("/usr/quorin/bin/");
    EXPECT_EQ(commandFile(), "cd " + bin + ";HOME=" + root.at("/mnt/SDCARD/Roms/FC/") + "  " + bin +
                                 "fceux \"" + card + "/Games/Mega Man.nes\"");
    ASSERT_FALSE(recentList.empty());
    EXPECT_EQ(recentList.front().label, "Mega Man.nes");
    EXPECT_EQ(recentList.front().imgpath, root.at("/mnt/SDCARD/Imgs/FC/") + "/Mega Man.png");
    EXPECT_EQ(recentList.front().type, SYSTEM_FC);

    EmuInfo emu;
    emu.label = "NGP";
    emu.launch = root.at("/mnt/SDCARD/Emus/NGP/launch.sh");
    emu.imgpath = root.at("/mnt/SDCARD/Imgs/NGP");
    emu.extlist = {"ngp"};
    customEmulators.push_back(emu);
    file("Games/Sonic.ngp");
    EXPECT_EQ(open("Games/Sonic.ngp"), RESULT_RUN_COMMAND);
    EXPECT_TRUE(contains(commandFile(), "chmod a+x \"" + emu.launch + "\"")) << commandFile();
    EXPECT_TRUE(contains(commandFile(), "\"" + card + "/Games/Sonic.ngp\"")) << commandFile();
    // The newest launch is at the front of the list, ahead of the game started above.
    EXPECT_EQ(recentList.front().imgpath, emu.imgpath + "/Sonic.png");
    EXPECT_EQ(recentList.front().type, 24);
}

// The picture is named by the file name up to its last dot: a dot inside the name stays.
TEST_F(FileActionTest, ABrowserLaunchRecordsThePictureOfTheWholeName) {
    EmuInfo emu;
    emu.label = "NGP";
    emu.launch = root.at("/mnt/SDCARD/Emus/NGP/launch.sh");
    emu.imgpath = root.at("/mnt/SDCARD/Imgs/NGP");
    emu.extlist = {"ngp"};
    customEmulators.push_back(emu);
    struct Case {
        const char* file;
        std::string picture;
        int type;
    } cases[] = {
        {"Dr. Mario.nes", root.at("/mnt/SDCARD/Imgs/FC/") + "/Dr. Mario.png", SYSTEM_FC},
        {"Dr. Mario.v1.1.nes", root.at("/mnt/SDCARD/Imgs/FC/") + "/Dr. Mario.v1.1.png", SYSTEM_FC},
        {"St. Pete.ngp", emu.imgpath + "/St. Pete.png", 24},
    };
    for (const Case& c : cases) {
        file(std::string("Games/") + c.file);
        // The constructor reads the folder, so the menu is made anew for each case, after its file
        // has been written.
        FileBrowserMenu menu(card + "/Games");
        recentList.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(choose(menu, c.file), RESULT_RUN_COMMAND) << c.file;
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(recentList.empty()) << c.file;
        EXPECT_EQ(recentList.front().label, c.file);
        EXPECT_EQ(recentList.front().imgpath, c.picture);
        EXPECT_EQ(recentList.front().type, c.type) << c.file;
    }
}

TEST_F(FileActionTest, FailedCommandWriteKeepsTheBrowserOpen) {
    file("Mario.nes");
    // A folder in the command file's place makes the write fail. The result must then not be
    // RESULT_RUN_COMMAND, and a game that did not start must not enter the recent list.
    root.mkdir("/tmp/cmd_to_run.sh/in-the-way");
    FileBrowserMenu menu(card);
    testing::internal::CaptureStdout();
    EXPECT_EQ(choose(menu, "Mario.nes"), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(recentList.empty());
}

}  // namespace
