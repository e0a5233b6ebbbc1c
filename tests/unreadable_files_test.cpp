// A FIFO (or anything but a regular file) where the launcher reads a file: every reader gives up
// at once with a log line and the caller goes on with its defaults.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "library/favourites.h"
#include "library/recent_list.h"
#include "library/romdb.h"
#include "library/saved_state.h"
#include "library/titles.h"
#include "platform/keybox.h"
#include "platform/root.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "runtime/storage.h"
#include "runtime/test_results.h"
#include "runtime/wav_player.h"
#include "tests/test_support.h"
#include "ui/lang.h"
#include "ui/skin.h"

namespace {

// The first test creates this directory with empty skin and sound folders under a new root for
// each row, so whatever file a row puts there as a FIFO is the one thing the Blue theme supplies.
constexpr const char* kTheme = "/mnt/SDCARD/Themes/Blue/";

// The built-in theme falls back for everything the theme in the test lacks.
bool skinLoads() {
    // setDefaultTheme runs first and then just dir is replaced, so the other fields keep the
    // built-in theme's values.
    ThemeInfo theme;
    setDefaultTheme(theme);
    theme.dir = kTheme;
    bool ok = init_skin(theme);
    // Runs whether init_skin succeeded or not, so no font or image of this row is still loaded
    // when the next one starts.
    freeSkin();
    return ok;
}

// Each row puts a FIFO at one path, runs the code that reads it and checks three things: the call
// came back, the defaults are in place, and the log says why. A plain blocking open of a FIFO
// waits until a writer comes, which is the hang this guards against.
TEST(UnreadableFiles, AFifoAtAnyReadPathIsRefusedAndLoadingGoesOnWithDefaults) {
    ensureSdl();
    struct Case {
        const char* fifo;                // console path made a FIFO
        std::function<bool()> defaults;  // loads what reads it; true when the defaults came
        const char* line;                // log line beside the refusal (null: the refusal alone)
        bool opened = true;              // false: the reader sees the type before opening
    } cases[] = {
        {"/tmp/state.json",
         [] {
             WindowStack stack;
             return restoreWindows(stack) == 0 && stack.empty();
         },
         nullptr},
        {"/mnt/system.json",
         [] {
             // Volume is set to 3 before loading, so reading 20 afterwards proves that the
             // defaults were written; a loader that gave up without touching the table would leave
             // 3.
             KeyShm shm;
             InitKeyShm(&shm);
             SetKeyShm(&shm, KEYSHM_VOLUME, 3);
             load_system_settings(&shm, nullptr);
             int volume = GetKeyShm(&shm, KEYSHM_VOLUME);
             UninitKeyShm(&shm);
             return volume == 20;
         },
         "using defaults"},
        {"/mnt/romwinidx.json",
         [] {
             std::vector<FolderPosition> table;
             return loadFolderPositions(table) == 0 && table.empty();
         },
         nullptr},
        {"/mnt/SDCARD/Roms/recentlist.json",
         [] {
             std::list<RecentItem> list;
             loadRecentList(&list);
             return list.empty();
         },
         nullptr},
        {"/mnt/SDCARD/Emus/pico/config.json",
         [] {
             // Making the FIFO also makes the pico folder around it, so the scan does find a
             // candidate. The list stays empty because a folder whose config cannot be read is
             // dropped, not added half filled.
             std::vector<EmuInfo> list;
             loadEmus(list, "/mnt/SDCARD/Emus");
             return list.empty();
         },
         "open /mnt/SDCARD/Emus/pico/config.json fail"},
        {"/mnt/SDCARD/Apps/tool/config.json",
         [] {
             std::vector<AppInfo> list;
             loadApps(list, "/mnt/SDCARD/Apps");
             return list.empty();
         },
         "open /mnt/SDCARD/Apps/tool/config.json fail"},
        {"/mnt/SDCARD/Themes/Dark/config.json",
         [] {
             std::vector<ThemeInfo> list;
             loadThemes(list, "/mnt/SDCARD/Themes");
             return list.empty();
         },
         "open /mnt/SDCARD/Themes/Dark/config.json fail"},
        {"/usr/quorin/res/lang/en.lang",
         [] {
             // languages is shared by the whole process. It is emptied before and after, so the
             // count comes from this call alone and later rows start without leftovers.
             languages.clear();
             initLanguages();
             bool builtin = languages.size() == 1 && languages[0].name == "English";
             languages.clear();
             return builtin;
         },
         "read "},
        {"/usr/quorin/res/lang/de.lang",
         [] {
             // A count of 1 means that the FIFO de.lang added no second language.
             languages.clear();
             initLanguages();
             size_t n = languages.size();
             languages.clear();
             return n == 1;
         },
         nullptr, false},
        {"/mnt/SDCARD/Themes/Blue/HYZhengYuan-95W.ttf", skinLoads, "fail, try open"},
        // The theme has no font of its own, so the built-in one is the fallback that meets it.
        {"/usr/quorin/res/HYZhengYuan-95W.ttf",
         [] {
             // init_skin's result is not looked at here: the font is missing from both places, so
             // the row asks just that fontRegular ends up null.
             ThemeInfo theme;
             setDefaultTheme(theme);
             theme.dir = kTheme;
             init_skin(theme);
             bool none = fontRegular == nullptr;
             freeSkin();
             return none;
         },
         "fail, try open /usr/quorin/res/HYZhengYuan-95W.ttf"},
        {"/mnt/SDCARD/Themes/Blue/skin/background.png", skinLoads, "open fail, use"},
        {"/mnt/SDCARD/Themes/Blue/sound/click.wav", skinLoads, nullptr},
        {"/mnt/SDCARD/Themes/Blue/sound/Sonvara-BGM-091.mp3", skinLoads, nullptr},
        {"/etc/enter.wav", skinLoads, nullptr},
        {"/mnt/SDCARD/Imgs/FC/Mario.png",
         [] { return loadPngImage(rootedPath("/mnt/SDCARD/Imgs/FC/Mario.png")) == nullptr; },
         nullptr},
        {"/mnt/SDCARD/Roms/favourite2.json",
         [] {
             // The row wants the status Failed and ignores the list, since an empty list alone
             // could not tell an unreadable file from one without favourites.
             std::vector<Favourite> list;
             return readFavourites(favouritesPath(), list) == FavouritesRead::Failed;
         },
         "read favourites", false},
        {"/mnt/SDCARD/Emus/pico/gamelist.xml",
         [] {
             return importGameList(rootedPath("/mnt/SDCARD/Emus/pico/gamelist.xml"), "PICO",
                                   nullptr) == 0;
         },
         nullptr},
        {"/mnt/test_result.json",
         [] {
             // Zero filled, so no element is read uninitialised whatever the refused read does
             // with the array.
             int results[TEST_COUNT] = {};
             char serial[64];
             return readTestResult(results, serial) == 0;
         },
         nullptr},
        {"/usr/quorin/res/oplatform.json", [] { return initOtherPlatformSDCardPath() == 0; },
         "fail to load"},
        {"/usr/quorin/res/titles/en.txt",
         [] { return loadTitleLibrary(rootedPath("/usr/quorin/res/titles")) == 0; }, nullptr},
        {"/mnt/SDCARD/music.wav",
         [] { return wavPlayerCreate(rootedPath("/mnt/SDCARD/music.wav").c_str()) == nullptr; },
         nullptr},
    };
    for (const Case& c : cases) {
        TempRoot root;
        set_language_file("");
        // A real background and real fonts go into the built-in resources, so that a reader
        // refused in the Blue theme has something to fall back on.
        writeImage(root.at("/usr/quorin/res/skin/background.png"), 320, 240, 10, 20, 30);
        installFonts(root.at("/usr/quorin/res"));
        root.mkdir("/mnt/SDCARD/Themes/Blue/skin");
        root.mkdir("/mnt/SDCARD/Themes/Blue/sound");
        std::string fifo = root.at(c.fifo);
        // mkfifo creates no missing parents. For /mnt/system.json the part up to the last slash is
        // the rooted /mnt, and that is created here.
        makeDirs(fifo.substr(0, fifo.rfind('/')));
        unlink(fifo.c_str());  // the FIFO takes the place of what the fixture put there
        // mkfifo fails with EEXIST on a name already taken, hence the unlink before it. Where
        // nothing was there the unlink fails, which is why its result is ignored.
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644)) << c.fifo;
        bool defaults = false;
        std::string log;
        testing::internal::CaptureStderr();
        // log and defaults are filled through references while the work runs, so they are looked
        // at after this call has returned.
        bool returned =
            returnsPastFifos({fifo}, [&] { log = captured([&] { defaults = c.defaults(); }); });
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(returned) << c.fifo << ": waited on the FIFO";
        EXPECT_TRUE(defaults) << c.fifo;
        // The refusal names the real path under the temporary root, so it is searched for with
        // fifo and not with c.fifo.
        if (c.opened) {
            EXPECT_NE(std::string::npos, log.find(fifo + " is not a regular file, unreadable\n"))
                << c.fifo << "\n"
                << log;
        }
        if (c.line) {
            EXPECT_NE(std::string::npos, log.find(c.line)) << c.fifo << "\n" << log;
        }
    }
}

// A temporary file with a fixed name would meet the FIFO at system.json.tmp and block on it or
// replace it. The write has to succeed without using that name.
TEST(UnreadableFiles, AFifoWhereTheWriterOncePutItsTemporaryFileIsLeftAloneAndTheWriteLands) {
    TempRoot root;
    // The old value 5 differs from the new 9, so the read at the end tells a finished write from
    // one that never landed.
    root.write("/mnt/system.json", "{\"vol\": 5}");
    std::string fifo = root.at("/mnt/system.json.tmp");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    bool written = false;
    bool returned = returnsPastFifos({fifo}, [&] {
        captured([&] { written = writeFileAtomic(root.at("/mnt/system.json"), "{\"vol\": 9}"); });
    });
    EXPECT_TRUE(returned) << "waited on the FIFO";
    EXPECT_TRUE(written);
    EXPECT_EQ("{\"vol\": 9}", root.read("/mnt/system.json"));
    struct stat st;
    // lstat looks at the name itself, so a symbolic link put in its place would not pass for the
    // FIFO.
    ASSERT_EQ(0, lstat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays";
}

}  // namespace
