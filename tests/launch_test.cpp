/*
 * Checks how starting a game or app becomes one shell line in /tmp/cmd_to_run.sh, along with the
 * button layout and an entry in the recent list. The launch functions return 3 when that has been
 * done and -1 when nothing was started; on refusal the file, layout and list must stay as they
 * were and the player gets a notice or the cache dialog. LaunchTest builds a small console file
 * system under a temporary root and compares the written lines. HostileNames goes further and runs
 * those lines with recording scripts in place of the emulators, to see which arguments really
 * arrive.
 */
#include "library/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "library/recent_list.h"
#include "platform/keybox.h"
#include "platform/probes.h"
#include "platform/root.h"
#include "screens/actions.h"
#include "screens/game_detail.h"
#include "tests/test_support.h"
#include "ui/dialog.h"
#include "ui/notice.h"
#include "ui/window.h"

namespace {

// The header alone is what /proc/swaps shows when no swap is active; a row below it means that
// there is some. Tests choose between the two states by writing one or both strings.
const char* const kSwapsHeader = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
const char* const kOneSwap = "/mnt/SDCARD/cachefile\tfile\t\t131068\t\t0\t\t-2\n";

// Reports 8 GiB in total and 4 GiB free for any path, so the results do not depend on the disk of
// the machine running the tests. Zero means success.
int plentyOfRoom(const std::string&, FileSystemSpace* out) {
    out->total = 8ull << 30;
    out->free = 4ull << 30;
    return 0;
}

// Every occurrence of from in text replaced by to.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not expanded again. The searched text must not be empty, as it would be found at
    // every position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A root with an SD card, swap, the key driver's file and the key memory; the stand-ins on PATH.
class LaunchTest : public ::testing::Test {
  protected:
    // Leaves a launch nothing to object to: a mounted card, active swap, a folder for the key
    // driver and enough room. Each test then takes away just the part it is about.
    void SetUp() override {
        ensureSdl();
        R = root.path();
        root.write("/proc/mounts", "/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0\n");
        root.write("/proc/swaps", std::string(kSwapsHeader) + kOneSwap);
        root.mkdir("/tmp");
        root.mkdir("/mnt/SDCARD/Roms");
        root.mkdir("/sys/module/gpio_keys_polled/parameters");
        for (const char* d : {"ARCADE", "NEOGEO", "FC", "SFC", "GB", "MD", "GBA", "MS", "PCE"})
            root.mkdir(std::string("/mnt/SDCARD/Roms/") + d);
        InitKeyShm(&keyShm);
        SetKeyShm(&keyShm, KEYSHM_KEYMAP, 0);
        const char* path = getenv("PATH");
        // The value is copied because the pointer from getenv may no longer hold once setenv has
        // changed the variable.
        mOldPath = path ? path : "";
        setenv("PATH", (std::string(LAUNCHER_SOURCE_DIR "/scripts/stubs:") + mOldPath).c_str(), 1);
        setSpaceProbe(plentyOfRoom);
        recentList.clear();
        // The launch code puts its windows on the global stack, which points at this fixture's own
        // one for the length of a test.
        windowStack = &stack;
    }
    void TearDown() override {
        // The windows go while the global pointer still leads to a live stack; the stack itself
        // ends with the fixture. The probe, PATH and key memory are process-wide too and have to
        // be put back for later tests.
        freeAllWindows(stack);
        windowStack = nullptr;
        recentList.clear();
        setSpaceProbe(nullptr);
        setenv("PATH", mOldPath.c_str(), 1);
        UninitKeyShm(&keyShm);
    }
    // Makes the card look like one the system was started from: two partitions and a KERNEL file.
    // Removing mmcblk0p2 alone is enough to turn it back into a normal card, which is how the
    // tables below switch between cases.
    void makeSystemCard() const {
        root.mkdir("/sys/block/mmcblk0/mmcblk0p1");
        root.mkdir("/sys/block/mmcblk0/mmcblk0p2");
        root.write("/mnt/SDCARD/KERNEL", "k");
    }
    std::string commandFile() const { return root.read("/tmp/cmd_to_run.sh"); }
    std::string keymapFile() const {
        return root.read("/sys/module/gpio_keys_polled/parameters/button_config");
    }
    // A line of the templates with "{R}" standing for the root.
    std::string rooted(const std::string& line) const { return replaceAll(line, "{R}", R); }

    TempRoot root;
    // The temporary root's path, which stands in front of each path the launcher writes while
    // LAUNCHER_ROOT is set.
    std::string R;
    WindowStack stack;
    std::string mOldPath;
};

// The lines are compared whole, with their odd spaces and slashes. Home folders are put in as
// given, so the trailing slash of the GBA one leads to "//.gpsp". Only NEOGEO uses the archive
// name, and neither the GB nor the PS line uses the home folder.
TEST_F(LaunchTest, OrdinaryPathsGiveTheTemplatesByteForByte) {
    struct Case {
        int type;
        const char* home;
        const char* rom;
        const char* archive;
        const char* line;
    };
    const Case cases[] = {
        {5, "/mnt/SDCARD/Roms/ARCADE/", "/mnt/SDCARD/Roms/ARCADE/dino.zip", "",
         "cd /usr/quorin/bin/;HOME=/mnt/SDCARD/Roms/ARCADE/  /usr/quorin/bin/mame4allx "
         "\"/mnt/SDCARD/Roms/ARCADE/dino.zip\""},
        {6, "/mnt/SDCARD/Roms/NEOGEO/", "/mnt/SDCARD/Roms/NEOGEO/kof97.zip", "kof97",
         "HOME=/mnt/SDCARD/Roms/NEOGEO/ gngeo -d /usr/quorin/bin/gngeo_data.zip -i "
         "/mnt/SDCARD/Roms/NEOGEO/ \"kof97\" "},
        {7, "/mnt/SDCARD/Roms/FC/", "/mnt/SDCARD/Roms/FC/Mario.nes", "",
         "cd /usr/quorin/bin/;HOME=/mnt/SDCARD/Roms/FC/  /usr/quorin/bin/fceux "
         "\"/mnt/SDCARD/Roms/FC/Mario.nes\""},
        {8, "/mnt/SDCARD/Roms/SFC/", "/mnt/SDCARD/Roms/SFC/Zelda.sfc", "",
         "HOME=/mnt/SDCARD/Roms/SFC/  /usr/quorin/bin/snes9x4d.dge "
         "\"/mnt/SDCARD/Roms/SFC/Zelda.sfc\""},
        {9, "/mnt/SDCARD/Roms/GB/", "/mnt/SDCARD/Roms/GB/Tetris.gb", "",
         " /usr/quorin/bin/gamebatte \"/mnt/SDCARD/Roms/GB/Tetris.gb\""},
        {10, "/mnt/SDCARD/Roms/MD/", "/mnt/SDCARD/Roms/MD/Sonic.md", "",
         "HOME=/mnt/SDCARD/Roms/MD/  /usr/quorin/bin/PicoDrive \"/mnt/SDCARD/Roms/MD/Sonic.md\""},
        {11, "/mnt/SDCARD/Roms/GBA/", "/mnt/SDCARD/Roms/GBA/Metroid.gba", "",
         "CFGDIR=/mnt/SDCARD/Roms/GBA//.gpsp  /usr/quorin/bin/gpsp "
         "\"/mnt/SDCARD/Roms/GBA/Metroid.gba\""},
        {12, "/mnt/SDCARD/Roms/MS/", "/mnt/SDCARD/Roms/MS/Alex.sms", "",
         "HOME=/mnt/SDCARD/Roms/MS/  /usr/quorin/bin/sms.elf \"/mnt/SDCARD/Roms/MS/Alex.sms\""},
        {13, "/mnt/SDCARD/Roms/PCE/", "/mnt/SDCARD/Roms/PCE/Bonk.pce", "",
         "HOME=/mnt/SDCARD/Roms/PCE/  /usr/quorin/bin/temper \"/mnt/SDCARD/Roms/PCE/Bonk.pce\""},
        {14, "/mnt/SDCARD/Roms/PS", "/mnt/SDCARD/Roms/PS/ff7.cue", "",
         "cd /usr/quorin/bin/pcsx_rearmed;./pcsx -cdfile \"/mnt/SDCARD/Roms/PS/ff7.cue\""},
    };
    // On the console there is no root: the lines are exactly the templates'.
    unsetenv("LAUNCHER_ROOT");
    // The checks in this test are EXPECTs, which do not leave it on failure, so the variable is
    // set again below in either case.
    for (const Case& c : cases)
        EXPECT_EQ(c.line, builtinCommand(c.type, c.home, c.rom, c.archive)) << c.type;
    // Types 15 and 24 have no built-in line, and an empty string says so; callers must treat that
    // as a refusal, not as a command.
    EXPECT_EQ("", builtinCommand(15, "/x", "/x/y", ""));
    EXPECT_EQ("", builtinCommand(24, "/x", "/x/y", ""));
    setenv("LAUNCHER_ROOT", R.c_str(), 1);
}

// Runs whole launches and checks their three results together. The card decides the home folder:
// on a normal card it is the system's folder with a trailing slash, on a system card it is the
// ROM's own folder without one. For FC/sub/Mario.nes on a system card, HOME therefore ends in
// "FC/sub".
TEST_F(LaunchTest, LaunchesWriteTheLineTheLayoutAndTheRecentEntry) {
    struct Case {
        const char* name;
        bool systemCard;
        int keymap;
        int type;
        const char* rom;  // under the root
        const char* line;
        const char* layout;  // null: not written
    };
    const Case cases[] = {
        {"FC, normal card", false, 0, 7, "/mnt/SDCARD/Roms/FC/Mario.nes",
         "cd {R}/usr/quorin/bin/;HOME={R}/mnt/SDCARD/Roms/FC/  {R}/usr/quorin/bin/fceux "
         "\"{R}/mnt/SDCARD/Roms/FC/Mario.nes\"",
         "A,B,X,Y,L,R"},
        {"FC, layout 1", false, 1, 7, "/mnt/SDCARD/Roms/FC/Mario.nes",
         "cd {R}/usr/quorin/bin/;HOME={R}/mnt/SDCARD/Roms/FC/  {R}/usr/quorin/bin/fceux "
         "\"{R}/mnt/SDCARD/Roms/FC/Mario.nes\"",
         "B,Y,A,X,L,R"},
        {"FC, system card", true, 0, 7, "/mnt/SDCARD/Roms/FC/sub/Mario.nes",
         "cd {R}/usr/quorin/bin/;HOME={R}/mnt/SDCARD/Roms/FC/sub  {R}/usr/quorin/bin/fceux "
         "\"{R}/mnt/SDCARD/Roms/FC/sub/Mario.nes\"",
         "A,B,X,Y,L,R"},
        {"NEOGEO, upper-case archive", false, 0, 6, "/mnt/SDCARD/Roms/NEOGEO/KOF97.ZIP",
         "HOME={R}/mnt/SDCARD/Roms/NEOGEO/ gngeo -d {R}/usr/quorin/bin/gngeo_data.zip -i "
         "{R}/mnt/SDCARD/Roms/NEOGEO/ \"KOF97\" ",
         "A,B,X,Y,L,R"},
        {"NEOGEO, system card", true, 0, 6, "/mnt/SDCARD/Roms/NEOGEO/kof97.zip",
         "HOME={R}/mnt/SDCARD/Roms/NEOGEO gngeo -d {R}/usr/quorin/bin/gngeo_data.zip -i "
         "{R}/mnt/SDCARD/Roms/NEOGEO \"kof97\" ",
         "A,B,X,Y,L,R"},
        {"GBA makes its folder", false, 0, 11, "/mnt/SDCARD/Roms/GBA/Metroid.gba",
         "CFGDIR={R}/mnt/SDCARD/Roms/GBA//.gpsp  {R}/usr/quorin/bin/gpsp "
         "\"{R}/mnt/SDCARD/Roms/GBA/Metroid.gba\"",
         "A,B,X,Y,L,R"},
        {"GB", false, 0, 9, "/mnt/SDCARD/Roms/GB/Tetris.gb",
         " {R}/usr/quorin/bin/gamebatte \"{R}/mnt/SDCARD/Roms/GB/Tetris.gb\"", "A,B,X,Y,L,R"},
        {"PS", false, 0, 14, "/mnt/SDCARD/Roms/PS/ff7.cue",
         "cd {R}/usr/quorin/bin/pcsx_rearmed;./pcsx -cdfile \"{R}/mnt/SDCARD/Roms/PS/ff7.cue\"",
         "A,B,X,Y,L,R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.systemCard) makeSystemCard();
        SetKeyShm(&keyShm, KEYSHM_KEYMAP, c.keymap);
        // The layout and list of the previous case are removed, since most cases expect the same
        // layout and a leftover would hide one that was never written.
        root.remove("/sys/module/gpio_keys_polled/parameters/button_config");
        recentList.clear();
        const std::string rom = R + c.rom;
        EXPECT_EQ(3, launchRom("Game", rom, R + "/img.png", c.type));
        EXPECT_EQ(rooted(c.line), commandFile());
        // A layout has 11 characters, and the explicit length of 12 takes in the string's
        // terminator, which the driver's file must contain too.
        EXPECT_EQ(std::string(c.layout, 12), keymapFile()) << "the layout and its NUL";
        // Has to be an ASSERT, because taking the front of an empty list is undefined.
        ASSERT_EQ(1u, recentList.size());
        const RecentItem& e = recentList.front();
        EXPECT_EQ("Game", e.label);
        // A built-in system leaves the script empty and is known by its type alone; a custom
        // emulator stores its script here.
        EXPECT_EQ("", e.launch);
        EXPECT_EQ(rom, e.rompath);
        EXPECT_EQ(R + "/img.png", e.imgpath);
        EXPECT_EQ(c.type, e.type);
        if (c.systemCard) {
            // Back to a normal card for the next case, whose expected home folder depends on it.
            root.remove("/sys/block/mmcblk0/mmcblk0p2");
        }
    }
    struct stat st;
    // The GBA launch must have made this folder. The doubled slash is the one from the command
    // line, and the system reads it as a single one.
    EXPECT_EQ(0, stat(root.at("/mnt/SDCARD/Roms/GBA//.gpsp").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Covers the two launches that have a script of their own. An emulator script is made executable
// and gets the ROM as its argument; an app is started from inside its folder without arguments and
// is stored with empty ROM and image paths.
TEST_F(LaunchTest, CustomEmulatorsAndAppsWriteTheirLinesAndEntries) {
    EmuInfo emu;
    emu.label = "Pico";
    emu.launch = R + "/mnt/SDCARD/Emus/pico/launch.sh";
    EXPECT_EQ(3, launchWithEmulatorScript("Celeste", emu, R + "/mnt/SDCARD/Roms/PICO/c.p8",
                                          R + "/c.png", 24));
    EXPECT_EQ(rooted("chmod a+x \"{R}/mnt/SDCARD/Emus/pico/launch.sh\"; "
                     "{R}/mnt/SDCARD/Emus/pico/launch.sh \"{R}/mnt/SDCARD/Roms/PICO/c.p8\""),
              commandFile());
    EXPECT_FALSE(root.exists("/sys/module/gpio_keys_polled/parameters/button_config"))
        << "no layout for custom emulators";
    ASSERT_EQ(1u, recentList.size());
    EXPECT_EQ(emu.launch, recentList.front().launch);
    EXPECT_EQ(24, recentList.front().type);

    EXPECT_EQ(3, launchAppPath("Tyrian", R + "/mnt/SDCARD/Apps/tyrian/run.sh", 3));
    EXPECT_EQ(rooted("cd {R}/mnt/SDCARD/Apps/tyrian; chmod a+x ./run.sh; ./run.sh "),
              commandFile());
    ASSERT_EQ(2u, recentList.size());
    // The newest entry comes first, so the app now stands in front of the emulator's game.
    const RecentItem& app = recentList.front();
    EXPECT_EQ("Tyrian", app.label);
    EXPECT_EQ(R + "/mnt/SDCARD/Apps/tyrian/run.sh", app.launch);
    EXPECT_EQ("", app.rompath);
    EXPECT_EQ("", app.imgpath);
    EXPECT_EQ(3, app.type);

    // Without a slash there is no folder to change to, so the launch is refused before anything is
    // written: the file still holds the previous app's line and the list still has two entries.
    EXPECT_EQ(-1, launchAppPath("Bare", "run.sh", 3)) << "a launch path without a folder";
    EXPECT_EQ(rooted("cd {R}/mnt/SDCARD/Apps/tyrian; chmod a+x ./run.sh; ./run.sh "),
              commandFile());
    EXPECT_EQ(2u, recentList.size());
}

// The shell's cd takes "-" as the previous folder and "-P" as an option, so a relative folder with
// a leading dash gets "./" in front. In "apps/-x" the dash is not at the start and nothing is
// added. The root folder must stay "/" and not shrink to nothing, and a space calls for quotes.
TEST_F(LaunchTest, AppFoldersThatCdWouldMisreadStillLeadToTheApp) {
    struct Case {
        const char* launch;
        const char* line;
    };
    const Case cases[] = {
        {"/run.sh", "cd /; chmod a+x ./run.sh; ./run.sh "},
        {"-P/run.sh", "cd ./-P; chmod a+x ./run.sh; ./run.sh "},
        {"-/run.sh", "cd ./-; chmod a+x ./run.sh; ./run.sh "},
        {"-a b/run.sh", "cd './-a b'; chmod a+x ./run.sh; ./run.sh "},
        {"apps/-x/run.sh", "cd apps/-x; chmod a+x ./run.sh; ./run.sh "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(3, launchAppPath("App", c.launch, 3)) << c.launch;
        EXPECT_EQ(c.line, commandFile()) << c.launch;
    }
}

// Every launch that cannot happen tells the player once, whichever layer refuses it, and leaves
// the command file, the key driver, the recent list and the windows as they were.
TEST_F(LaunchTest, RefusedLaunchesShowLoadFailOnceAndLeaveTheFileTheLayoutAndTheListAlone) {
    // The app and emulator lists are global and the cases replace them, so both are saved here and
    // put back at the end. The checks in between are EXPECTs, so a failed one does not skip the
    // restore.
    const std::vector<AppInfo> savedApps = apps;
    const std::vector<EmuInfo> savedEmus = customEmulators;
    AppInfo listed;
    listed.label = "Listed";
    listed.launch = R + "/mnt/SDCARD/Apps/listed/run.sh";
    apps = {listed};
    // With no custom emulators left, type 24 finds no script and ends in the same refusal as a
    // type that has no line.
    customEmulators.clear();
    EmuInfo emu;
    emu.launch = R + "/e/launch.sh";
    // A built-in system's row of the global search: its action has no launch script.
    EmuInfo fc;
    fc.label = "FC";
    fc.rompath = R + "/mnt/SDCARD/Roms/FC/";
    // A pressed on the page, after whatever events earlier tests left queued.
    auto detailPageA = [](GameDetailWindow& page) {
        SDL_Event ev;
        // The queue is emptied first because handleInput would otherwise take an old event in
        // place of the key sent here.
        while (SDL_PollEvent(&ev)) {
        }
        ev = SDL_Event{};
        ev.type = ev.key.type = SDL_KEYUP;
        ev.key.keysym.sym = SDLK_SPACE;
        SDL_PushEvent(&ev);
        return page.handleInput();
    };
    // Only the end of the message is fixed: the byte count before it includes the root's path,
    // whose length can vary.
    const std::string tooLong = " bytes refused, at most 2047\n";
    // The 300 letters alone exceed the limit of 255, however short the root is.
    const std::string longHome = R + "/mnt/SDCARD/Roms/FC/" + std::string(300, 'd');
    struct Case {
        const char* name;
        std::string why;  // the log line that says why, once
        std::function<int()> launch;
        // Only the long home folder needs a system card, as on a normal one the home is the
        // system's short folder and the ROM's folder would not count.
        bool systemCard = false;
    };
    const Case cases[] = {
        {"NEOGEO without an archive name",
         "unspoort name " + R + "/mnt/SDCARD/Roms/NEOGEO/kof97.7z\n",
         [&] { return launchRom("Game", R + "/mnt/SDCARD/Roms/NEOGEO/kof97.7z", "", 6); }},
        {"a type without a line", "no command line for type 15\n",
         [&] { return launchRom("Game", R + "/mnt/SDCARD/Roms/OTHER/x.bin", "", 15); }},
        {"GBA whose settings folder is a file", R + "/mnt/SDCARD/Roms/GBA//.gpsp is not a folder\n",
         [&] {
             // A plain file already in the place of the settings folder means the folder cannot be
             // made, so the launch has to stop instead of starting gpsp without it.
             root.write("/mnt/SDCARD/Roms/GBA//.gpsp", "a file");
             return launchRom("Game", R + "/mnt/SDCARD/Roms/GBA/Metroid.gba", "", 11);
         }},
        {"a line above 2047 bytes", tooLong,
         [&] {
             return launchRom("Game", R + "/mnt/SDCARD/Roms/FC/" + std::string(2100, 'a'), "", 7);
         }},
        {"a home folder above 255 bytes",
         "home folder of " + std::to_string(longHome.size()) + " bytes refused: " + longHome +
             "/x.nes\n",
         [&] { return launchRom("Game", longHome + "/x.nes", "", 7); }, true},
        {"a custom emulator's line above 2047 bytes", tooLong,
         [&] {
             return launchWithEmulatorScript("x", emu, R + "/" + std::string(2100, 'r'), "", 24);
         }},
        {"an app's line above 2047 bytes", tooLong,
         [&] { return launchAppPath("x", R + "/" + std::string(2100, 'a') + "/run.sh", 3); }},
        {"an app launch path without a folder", "app launch path run.sh has no folder\n",
         [&] { return launchAppPath("Bare", "run.sh", 3); }},
        {"a global-search row in no system's folder", "no command line for type 27\n",
         [&] {
             EmuAction row(&fc, "Stray", R + "/mnt/SDCARD/Stray/x.nes", "", 27, true, 0);
             return row.dowork("Stray");
         }},
        {"a detail page whose custom emulator has gone", "no command line for type 24\n",
         [&] {
             GameDetailWindow page(84, 17, "Lost", "Gone", R + "/mnt/SDCARD/Roms/X/x.bin", "", 0,
                                   24, false);
             return detailPageA(page);
         }},
        {"a detail page of an app no longer listed",
         "no app runs " + R + "/mnt/SDCARD/Apps/old/run.sh, nothing launched\n",
         [&] {
             // The page knows an app only by its launch path. That path is not in the list of
             // apps, so the page must refuse it instead of running whatever the path names.
             GameDetailWindow page(84, 17, "Old", "Old", R + "/mnt/SDCARD/Apps/old/run.sh", "", 0,
                                   3, false);
             return detailPageA(page);
         }},
        {"a detail page of a listed app without a folder", "app launch path run.sh has no folder\n",
         [&] {
             // This app is listed, so the page does find it, and the refusal comes one layer
             // further down, from the launch itself. The list is set back before returning because
             // later cases would see the change.
             apps = {listed};
             apps[0].launch = "run.sh";
             GameDetailWindow page(84, 17, "Listed", "Listed", "run.sh", "", 0, 3, false);
             int r = detailPageA(page);
             apps = {listed};
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text in the file makes any write visible, even one that empties it.
        root.write("/tmp/cmd_to_run.sh", "previous");
        if (c.systemCard) makeSystemCard();
        // Takes away the notice of the previous case, so that the count of one window below
        // belongs to this case alone.
        freeAllWindows(stack);
        int result = 0;
        const std::string log = captured([&] { result = c.launch(); });
        EXPECT_EQ(-1, result);
        size_t lines = 0;
        // Counts the occurrences of the reason. Two would mean that two layers had both reported
        // the same refusal, none that it went unexplained.
        for (size_t at = log.find(c.why); at != std::string::npos; at = log.find(c.why, at + 1))
            lines++;
        EXPECT_EQ(1u, lines) << "the log says why once:\n" << log;
        EXPECT_EQ("previous", commandFile());
        EXPECT_TRUE(recentList.empty());
        EXPECT_FALSE(root.exists("/sys/module/gpio_keys_polled/parameters/button_config"));
        // Windows waiting to be opened are checked as well, since a second notice could be queued
        // there and not yet be on the stack.
        EXPECT_TRUE(pendingWindows.empty());
        EXPECT_EQ(1u, stack.size()) << "one notice, and no other window";
        // The stack may be empty here after a failed check, and back() on an empty stack is
        // undefined.
        auto* notice = stack.empty() ? nullptr : dynamic_cast<NotifyWindow*>(stack.back().get());
        EXPECT_NE(nullptr, notice);
        if (notice) {
            EXPECT_EQ("load fail", notice->text());
        }
        if (c.systemCard) root.remove("/sys/block/mmcblk0/mmcblk0p2");
    }
    apps = savedApps;
    customEmulators = savedEmus;
}

TEST_F(LaunchTest, AnUnwritableCommandFileGivesANoticeAndNoEntry) {
    // Without the folder the command file cannot be created. The line has to be written before the
    // layout and the recent entry, so that a failure here leaves neither behind.
    root.remove("/tmp");
    EXPECT_EQ(-1, writeCommand("echo hi"));
    EXPECT_EQ(-1, launchRom("Mario", R + "/mnt/SDCARD/Roms/FC/Mario.nes", "", 7));
    EXPECT_TRUE(recentList.empty());
    EXPECT_FALSE(root.exists("/sys/module/gpio_keys_polled/parameters/button_config"));
    // Two failures lie behind this point, the direct writeCommand and the launch, yet there is
    // only one window.
    ASSERT_EQ(1u, stack.size());
    auto* notice = dynamic_cast<NotifyWindow*>(stack.back().get());
    ASSERT_NE(nullptr, notice);
    EXPECT_EQ("load fail", notice->text());
    EmuInfo emu;
    emu.launch = R + "/e/launch.sh";
    EXPECT_EQ(-1, launchWithEmulatorScript("x", emu, R + "/x", "", 24));
    EXPECT_EQ(-1, launchAppPath("x", R + "/a/run.sh", 3));
    EXPECT_TRUE(recentList.empty());
}

// ARCADE, NEOGEO, PS and any custom emulator with useswap need swap. Without it the launch returns
// -1 and opens the cache dialog, which makes the swap file; the game is not started afterwards, so
// the player has to launch it again.
TEST_F(LaunchTest, WithoutSwapTheCacheDialogMakesTheSwapFileAndNothingStarts) {
    root.write("/proc/swaps", kSwapsHeader);
    root.write("/tmp/cmd_to_run.sh", "previous");
    EmuInfo swapEmu;
    swapEmu.launch = R + "/e/launch.sh";
    swapEmu.useswap = 1;
    struct Case {
        const char* name;
        std::function<int()> launch;
    };
    const Case cases[] = {
        {"ARCADE",
         [&] { return launchRom("Dino", R + "/mnt/SDCARD/Roms/ARCADE/dino.zip", "", 5); }},
        {"NEOGEO", [&] { return launchRom("KOF", R + "/mnt/SDCARD/Roms/NEOGEO/kof.zip", "", 6); }},
        {"PS", [&] { return launchRom("FF7", R + "/mnt/SDCARD/Roms/PS/ff7.cue", "", 14); }},
        {"custom with useswap",
         [&] { return launchWithEmulatorScript("x", swapEmu, R + "/r/x.bin", "", 24); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended with active swap. Without going back to the bare header and
        // removing the file, this launch would simply go ahead.
        root.write("/proc/swaps", kSwapsHeader);
        root.remove("/mnt/SDCARD/cachefile");
        EXPECT_EQ(-1, c.launch());
        EXPECT_EQ("previous", commandFile());
        EXPECT_TRUE(recentList.empty());
        ASSERT_EQ(1u, stack.size());
        auto* dialog = dynamic_cast<ProgressDialog*>(stack.back().get());
        ASSERT_NE(nullptr, dialog);
        dialog->draw(backSurface);  // returns when the job has ended
        // The test stands in for the window loop: it draws, reads the result, hides the dialog and
        // only then removes it from the stack.
        EXPECT_EQ(1, dialog->handleInput());
        dialog->onHide();
        stack.pop_back();
        EXPECT_TRUE(root.exists("/mnt/SDCARD/cachefile"));
        // The file alone is not enough; it must also be listed as active, as that is where the
        // next launch looks.
        EXPECT_NE(std::string::npos, root.read("/proc/swaps").find("/mnt/SDCARD/cachefile"));
    }
}

// Only the part after the last slash counts, so the folder in "/a.zip/b.7z" does not make b.7z an
// archive. The name ends at the first ".zip" in any case, whatever follows: "mslug.Zip.bak" gives
// "mslug". When there is none, the result is false and the name stays empty.
TEST_F(LaunchTest, ZipBaseNameCutsAtTheFirstZipInAnyCase) {
    struct Case {
        const char* path;
        bool ok;
        const char* name;
    };
    const Case cases[] = {
        {"/mnt/SDCARD/Roms/NEOGEO/kof97.zip", true, "kof97"},
        {"/mnt/SDCARD/Roms/NEOGEO/KOF97.ZIP", true, "KOF97"},
        {"/mnt/SDCARD/Roms/NEOGEO/mslug.Zip.bak", true, "mslug"},
        {"/a.zip/b.7z", false, ""},
        {"plain.zip", true, "plain"},
        {"/mnt/SDCARD/Roms/NEOGEO/kof97", false, ""},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(c.ok, zipBaseName(c.path, name)) << c.path;
        EXPECT_EQ(c.name, name) << c.path;
    }
    std::string name;
    // A name of 300 bytes is refused, not shortened, since a cut name would point to another
    // archive.
    EXPECT_FALSE(zipBaseName("/x/" + std::string(300, 'n') + ".zip", name));
}

// Tries each limit at its last accepted length and one byte beyond, which catches a comparison
// that is off by one in either direction.
TEST_F(LaunchTest, LengthLimitsHoldAtTheirLastByte) {
    // What a template adds around the ROM path, measured on a one-byte path.
    const size_t around = builtinCommand(9, "/h", "x", "").size() - 1;
    const std::string folder = R + "/mnt/SDCARD/Roms/FC/";
    struct Case {
        const char* name;
        std::function<bool(size_t)> accepted;  // given the length to try
        size_t limit;                          // the longest length accepted
    };
    const Case cases[] = {
        {"command file", [](size_t n) { return writeCommand(std::string(n, 'e')) == 0; }, 2047},
        {"built line",
         [&](size_t n) {
             return !builtinCommand(9, "/h", std::string(n - around, 'r'), "").empty();
         },
         2047},
        {"archive name",
         [](size_t n) {
             std::string name;
             // The size is checked too, so a name that was accepted but cut short does not pass.
             return zipBaseName("/x/" + std::string(n, 'n') + ".zip", name) && name.size() == n;
         },
         255},
        {"home folder on a system card",
         [&](size_t n) {
             makeSystemCard();
             // Fills the folder up to exactly n bytes, root included. The temporary root must be
             // short enough for the fixed part to stay below n, or the subtraction would wrap
             // around.
             const std::string home = folder + std::string(n - folder.size(), 'd');
             return launchRom("Game", home + "/x.nes", "", 7) == 3 &&
                    commandFile().find(home) != std::string::npos;
         },
         255},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.accepted(c.limit)) << c.name;
        EXPECT_FALSE(c.accepted(c.limit + 1)) << c.name;
    }
}

// The new line has to arrive as a new file that takes over the name. Emptying and refilling the
// old one would change what an open reader sees. As a new file does not inherit the old
// permissions, the mode must be carried over, which the unusual 0750 shows.
TEST_F(LaunchTest, TheCommandFileIsReplacedWholeAndKeepsItsMode) {
    root.write("/tmp/cmd_to_run.sh", "previous line");
    const std::string path = R + "/tmp/cmd_to_run.sh";
    chmod(path.c_str(), 0750);
    // A reader that opened the old file goes on reading the old line, never a cut or mixed one.
    FILE* reader = fopen(path.c_str(), "r");
    ASSERT_NE(nullptr, reader);
    ASSERT_EQ(0, writeCommand("echo new"));
    char buf[64] = {};
    size_t got = fread(buf, 1, sizeof buf - 1, reader);
    fclose(reader);
    EXPECT_EQ("previous line", std::string(buf, got));
    EXPECT_EQ("echo new", commandFile());
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask keeps the permission bits and drops the file type that st_mode holds as well.
    EXPECT_EQ(0750u, st.st_mode & 07777u);
}

TEST_F(LaunchTest, KeymapWithoutTheDriverFileIsReported) {
    root.remove("/sys/module/gpio_keys_polled");
    // With the module's folder gone there is nothing to write to, and the failure shows only in
    // the return value. Once the parameters folder is back, the same function creates the file in
    // it.
    EXPECT_EQ(-1, setup_keymap(0));
    root.mkdir("/sys/module/gpio_keys_polled/parameters");
    EXPECT_EQ(0, setup_keymap(1));
    // The length is given because a string built from the literal alone would stop at the NUL and
    // lose the last byte.
    EXPECT_EQ(std::string("B,Y,A,X,L,R\0", 12), keymapFile());
}

}  // namespace

namespace {

// A stand-in program: writes its arguments, NUL-separated, to $REC/<its name>, and HOME and
// CFGDIR as it got them to $REC/<its name>.env.
const char* const kRecorder =
    "#!/bin/sh\n"
    "out=\"$REC/$(basename \"$0\")\"\n"
    ": > \"$out\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out\"; done\n"
    "printf 'HOME=%s\\0CFGDIR=%s\\0' \"$HOME\" \"$CFGDIR\" > \"$out.env\"\n";

// Each part must end in NUL; text after the last one is dropped. Empty parts are kept, so an empty
// argument still counts as one: "a", NUL, NUL gives "a" and "".
std::vector<std::string> splitNul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\0') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// Puts the recording script in place of each built-in emulator, so that a command line can really
// be run. The shell then does its own splitting and expansion, and the tests see the outcome
// instead of judging the quoting by eye.
class HostileNames : public LaunchTest {
  protected:
    void SetUp() override {
        // Has to come first, as it sets up the root's paths and the environment that the installs
        // and runs build on.
        LaunchTest::SetUp();
        for (const char* p : {"mame4allx", "fceux", "snes9x4d.dge", "gamebatte", "PicoDrive",
                              "gpsp", "sms.elf", "temper", "gngeo", "pcsx_rearmed/pcsx"})
            install("/usr/quorin/bin/" + std::string(p));
        root.mkdir("/work");
    }
    // Takes a path as seen on the console, without the root in front. The execute bits are needed
    // because the shell starts the script by its path.
    void install(const std::string& consolePath) const {
        root.write(consolePath, kRecorder);
        chmod(root.at(consolePath).c_str(), 0755);
    }
    // Runs the command file as the launcher's loop would, from a working folder of the root.
    void runCommandFile() const {
        // The records of the last run are deleted, so a program that did not start this time
        // cannot pass with old arguments.
        root.remove("/rec");
        root.mkdir("/rec");
        // Runs in /work, so that a stray "touch X" with its relative name lands inside the root,
        // where strayFiles looks. The root's bin folder comes first in PATH because the NEOGEO
        // line calls gngeo by its bare name.
        ASSERT_EQ(0, sh("cd " + R + "/work && REC=" + R + "/rec PATH=" + R +
                        "/usr/quorin/bin:\"$PATH\" sh " + R + "/tmp/cmd_to_run.sh"));
    }
    std::vector<std::string> argsOf(const std::string& program) const {
        return splitNul(root.read("/rec/" + program));
    }
    std::string envOf(const std::string& program, const std::string& key) const {
        for (const std::string& kv : splitNul(root.read("/rec/" + program + ".env")))
            if (kv.compare(0, key.size() + 1, key + "=") == 0) return kv.substr(key.size() + 1);
        return "<unset>";
    }
    // Names the shell would have run something for, anywhere under the root.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> found;
        for (auto& e : std::filesystem::recursive_directory_iterator(R)) {
            std::string n = e.path().filename().string();
            // Only files named exactly X or Y count. Folders and ROMs that carry a whole hostile
            // name, such as "a; touch X; b", are there on purpose and do not match.
            if (n == "X" || n == "Y") found.push_back(e.path().string());
        }
        return found;
    }
};

// Each name targets another part of shell syntax: substitution in both spellings, quotes,
// backslashes, separators, a leading dash and variables. The last one ends in a backslash, which
// would swallow a closing quote put behind it. None contains a slash, so all of them can serve as
// file and folder names.
const char* const kHostile[] = {
    "$(touch X) game", "`touch Y`", "say \"hi\" \\ back", "a; touch X; b",
    "it's 'quoted'",   "-leading",  "$HOME ${PATH}",      "a\\$(touch X)\\",
};

TEST_F(HostileNames, EveryTemplatePassesTheExactPathAsOneArgument) {
    struct System {
        int type;
        const char* folder;
        const char* ext;
        const char* program;
    };
    const System systems[] = {
        {5, "ARCADE", ".zip", "mame4allx"}, {6, "NEOGEO", ".zip", "gngeo"},
        {7, "FC", ".nes", "fceux"},         {8, "SFC", ".sfc", "snes9x4d.dge"},
        {9, "GB", ".gb", "gamebatte"},      {10, "MD", ".md", "PicoDrive"},
        {11, "GBA", ".gba", "gpsp"},        {12, "MS", ".sms", "sms.elf"},
        {13, "PCE", ".pce", "temper"},      {14, "PS", ".cue", "pcsx"},
    };
    // The normal card has to come first, since the system card made in the second round is not
    // taken away again.
    for (bool systemCard : {false, true}) {
        if (systemCard) makeSystemCard();
        for (const char* name : kHostile) {
            for (const System& s : systems) {
                SCOPED_TRACE(std::string(s.folder) + " / " + name +
                             (systemCard ? " / system card" : ""));
                // On a system card the home folder is the ROM's own folder: hostile too.
                std::string folder = R + "/mnt/SDCARD/Roms/" + s.folder;
                if (systemCard) folder += std::string("/") + name;
                // mkdir puts the root in front by itself, so it is cut off here.
                root.mkdir(folder.substr(R.size()));
                const std::string rom = folder + "/" + name + s.ext;
                // Works out the home folder on its own, by the same rule as the launch: the ROM's
                // folder on a system card, the system's folder otherwise.
                const std::string home = systemCard ? folder : rootedPath(romDirOfSystem(s.type));
                ASSERT_EQ(3, launchRom(name, rom, "", s.type));
                runCommandFile();
                std::vector<std::string> want = {rom};
                // NEOGEO is the one system that gets the bare archive name instead of the ROM
                // path, so the ".zip" is missing here, and the home folder is passed as an
                // argument too.
                if (s.type == 6)
                    want = {"-d", R + "/usr/quorin/bin/gngeo_data.zip", "-i", home, name};
                if (s.type == 14) want = {"-cdfile", rom};
                EXPECT_EQ(want, argsOf(s.program));
                if (s.type == 11) {
                    // On a normal card the home ends in a slash, so the expected value has two in
                    // a row, as in the line itself.
                    EXPECT_EQ(home + "/.gpsp", envOf(s.program, "CFGDIR"));
                } else if (s.type != 9 && s.type != 14) {
                    // Types 9 and 14 are left out because their lines set no HOME, so the program
                    // would see whatever the test process has.
                    EXPECT_EQ(home, envOf(s.program, "HOME"));
                }
                EXPECT_EQ(std::vector<std::string>(), strayFiles());
            }
        }
        recentList.clear();
    }
}

// Here the hostile part is in the script's own path as well, which stands in the line twice for an
// emulator and is split into folder and file for an app. Both halves must survive the quoting.
TEST_F(HostileNames, CustomEmulatorsAndAppsRunOnlyWhatTheyName) {
    for (const char* name : kHostile) {
        SCOPED_TRACE(name);
        EmuInfo emu;
        emu.launch = R + "/mnt/SDCARD/Emus/" + name + "/launch.sh";
        install(emu.launch.substr(R.size()));
        const std::string rom = R + "/mnt/SDCARD/Roms/X1/" + name + ".bin";
        ASSERT_EQ(3, launchWithEmulatorScript(name, emu, rom, "", 24));
        runCommandFile();
        EXPECT_EQ(std::vector<std::string>{rom}, argsOf("launch.sh"));

        const std::string app = R + "/mnt/SDCARD/Apps/" + name + "/" + name;
        install(app.substr(R.size()));
        chmod(app.c_str(), 0644);  // the line makes it executable itself
        ASSERT_EQ(3, launchAppPath(name, app, 3));
        runCommandFile();
        // Checked on its own because the empty argument list below would look the same if the app
        // had never run.
        EXPECT_TRUE(root.exists("/rec/" + std::string(name))) << "the app ran";
        // The name is not passed on to the app, not even "-leading", which a program could take
        // for an option.
        EXPECT_EQ(std::vector<std::string>(), argsOf(name));
        EXPECT_EQ(std::vector<std::string>(), strayFiles());
    }
}

}  // namespace
