#include "ui/skin.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "runtime/settings.h"
#include "tests/test_support.h"

namespace {

class Skin : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureSdl();
        set_language_file("");
        setDefaultTheme(theme);
        // Size and colour are the marks by which tests recognise these two files: a width of 320
        // or a red of 200 means that the default folder was used.
        writeImage(root.at("/usr/quorin/res/skin/background.png"), 320, 240, 10, 20, 30);
        writeImage(root.at("/usr/quorin/res/skin/title-bg.png"), 320, 38, 200, 0, 0);
        installFonts(root.at("/usr/quorin/res"));
        // The theme folder starts without pictures, so a lookup there has to go on to the default
        // folder until a test writes one.
        root.mkdir("/mnt/SDCARD/Themes/Blue/skin");
    }
    // Also runs after a failed ASSERT, so a skin left in the globals does not reach the next test.
    // Some tests load no skin at all, so freeSkin has to cope with having nothing to free.
    void TearDown() override { freeSkin(); }
    TempRoot root;
    ThemeInfo theme;
};

TEST_F(Skin, LookupFallsBackFromThemeToDefaultFolder) {
    // Only 16 wide against 320 in the default folder, so the width alone tells which file was
    // loaded.
    writeImage(root.at("/mnt/SDCARD/Themes/Blue/skin/background.png"), 16, 16, 0, 0, 255);
    struct Case {
        const char* themeDir;
        const char* file;
        int expectW;  // 0: nothing loads
    } cases[] = {
        {"/mnt/SDCARD/Themes/Blue/", "skin/background.png", 16},
        {"/mnt/SDCARD/Themes/Blue/", "skin/title-bg.png", 320},
        {nullptr, "skin/title-bg.png", 320},
        {"/mnt/SDCARD/Themes/Blue/", "skin/none.png", 0},
        {"/mnt/SDCARD/Themes/Blue/", "/mnt/SDCARD/Themes/Blue/skin/background.png", 16},
        {"/mnt/SDCARD/Themes/Blue/", "/nowhere/x.png", 0},
    };
    // The rows in turn: found in the theme, missing there and taken from the default folder, no
    // theme folder given, missing in both, an absolute name that exists, and an absolute name that
    // does not.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        SDL_Surface* s = loadSkinImage(c.themeDir, kDefaultThemeDir, c.file);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.expectW, s ? s->w : 0) << c.file;
        // In this table a width of 320 can only come from the default folder, and the log must say
        // so even when the theme folder is null.
        if (c.expectW == 320) {
            EXPECT_NE(std::string::npos, log.find("open fail, use /usr/quorin/res/")) << c.file;
        }
        if (s) SDL_FreeSurface(s);
    }
}

// A PNG that is only its signature and header, describing a picture of w x h.
std::string pngHeader(uint32_t w, uint32_t h) {
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 8 bytes of signature, 4 of length (13) and 4 of chunk name make 16.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the high byte first: 8000 is 0x1F40 and becomes 0, 0, 31, 64.
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) bytes += (char)((v >> shift) & 255);
    // The 8 bytes of size and these 5 make up the 13 that the header announces. Neither a checksum
    // nor picture data follows, so the 8000x8000 case has to be refused from the size alone.
    bytes += std::string("\x08\x02\0\0\0", 5);
    return bytes;
}

TEST_F(Skin, PicturesAreDecodedAsPngWithinTheSizeLimit) {
    const std::string dir = "/mnt/SDCARD/Themes/Blue/skin/";
    root.write(dir + "header-only.png", pngHeader(8000, 8000));
    writeImage(root.at(dir + "wide-ok.png"), 2048, 1, 1, 2, 3);
    writeImage(root.at(dir + "too-wide.png"), 2049, 1, 1, 2, 3);
    writeImage(root.at(dir + "too-tall.png"), 1, 2049, 1, 2, 3);
    SDL_Surface* bmp = SDL_CreateRGBSurface(0, 4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_SaveBMP(bmp, root.at(dir + "bmp.png").c_str());
    SDL_FreeSurface(bmp);
    root.mkdir(dir + "folder.png");
    struct Case {
        const char* file;
        int w;  // 0: refused
        const char* log;
    } cases[] = {
        {"header-only.png", 0, "is 8000x8000, above 2048x2048, not loaded"},
        {"wide-ok.png", 2048, nullptr},
        {"too-wide.png", 0, "is 2049x1, above 2048x2048, not loaded"},
        {"too-tall.png", 0, "is 1x2049, above 2048x2048, not loaded"},
        {"bmp.png", 0, "is not a PNG file, not loaded"},
        {"folder.png", 0, nullptr},
    };
    for (const Case& c : cases) {
        int before = openFdCount();
        testing::internal::CaptureStdout();
        SDL_Surface* s = loadPngImage(root.at(dir + c.file));
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.w, s ? s->w : 0) << c.file;
        EXPECT_EQ(before, openFdCount()) << c.file << ": the file was left open";
        if (c.log) {
            EXPECT_NE(std::string::npos, log.find(c.log)) << c.file << ": " << log;
        } else {
            EXPECT_EQ(std::string::npos, log.find("not loaded")) << c.file << ": " << log;
        }
        if (s) SDL_FreeSurface(s);
    }
}

// Fonts and sounds are read through streams of files the skin opens itself: freeing them must
// close those files, or every theme change would hold more of them.
TEST_F(Skin, LoadingChangingAndFreeingTheSkinLeavesNoFileOpen) {
    root.write("/usr/quorin/res/sound/click.wav", "not a sound");
    root.write("/etc/enter.wav", "not a sound");
    int before = openFdCount();
    for (int i = 0; i < 3; i++) {
        captured([&] {
            ASSERT_TRUE(init_skin(theme));
            changeThemeFonts(theme);
        });
        freeSkin();
    }
    EXPECT_EQ(before, openFdCount());
}

TEST_F(Skin, ATruncatedGifNamedPngDoesNotHang) {
    // "GIF89a", a 1x1 screen without colour table, then a graphic-control extension cut short.
    const std::string gif("GIF89a\x01\0\x01\0\0\0\0\x21\xf9\x04", 16);
    root.write("/mnt/SDCARD/Themes/Blue/skin/background.png", gif);
    // A loader that never returned would stop the whole test program, so it runs in a child
    // process that can be killed.
    pid_t child = fork();
    if (child == 0) {
        SDL_Surface* s =
            loadSkinImage("/mnt/SDCARD/Themes/Blue/", kDefaultThemeDir, "skin/background.png");
        // The answer travels in the exit code, because failures recorded in the child's memory
        // would not reach the parent. _exit also skips destructors and exit handlers, which leaves
        // the clean-up of the fixture to the parent.
        _exit(s && s->w == 320 ? 0 : 1);
    }
    int status = 0;
    bool ended = false;
    // Polls for about 5 seconds, 500 times 10 ms. With WNOHANG waitpid returns 0 while the child
    // still runs, so only its own process id counts as ended.
    for (int i = 0; i < 500 && !ended; i++) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(10000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        // Collects the killed child so that it does not stay behind as a zombie.
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the loader hung on the truncated GIF";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the theme's broken picture must give way to the built-in one";
}

TEST_F(Skin, NeedsBackgroundAndRegularFont) {
    ASSERT_TRUE(init_skin(theme));
    EXPECT_NE(nullptr, fontRegular);
    EXPECT_NE(nullptr, fontBold);
    EXPECT_NE(nullptr, fontMiddle);
    EXPECT_NE(nullptr, skinTitleBar);
    EXPECT_EQ(nullptr, skinClickSound) << "no click sound in the fixture";
    // Empties the globals, so that the next init_skin depends on the files alone.
    freeSkin();

    root.remove("/usr/quorin/res/skin/background.png");
    EXPECT_FALSE(init_skin(theme));
    freeSkin();
    // The background is put back so that the font is the only thing missing in the last check.
    writeImage(root.at("/usr/quorin/res/skin/background.png"), 320, 240, 10, 20, 30);
    root.remove("/usr/quorin/res/HYZhengYuan-95W.ttf");
    EXPECT_FALSE(init_skin(theme));
}

TEST_F(Skin, ThemeFolderImagesWinAndMissingOnesComeFromTheDefault) {
    writeImage(root.at("/mnt/SDCARD/Themes/Blue/skin/background.png"), 320, 240, 0, 0, 255);
    theme.dir = "/mnt/SDCARD/Themes/Blue/";
    ASSERT_TRUE(init_skin(theme));
    Uint8 r, g, b;
    // Blue is 255 in the theme's background and 30 in the default one, so this pixel tells which
    // was loaded.
    pixelAt(skinBackground, 5, 5, &r, &g, &b);
    EXPECT_EQ(255, b);
    ASSERT_NE(nullptr, skinTitleBar);
    pixelAt(skinTitleBar, 5, 5, &r, &g, &b);
    EXPECT_EQ(200, r) << "title bar from the default folder";
}

TEST_F(Skin, FontsFollowLanguageAndFallBack) {
    struct Case {
        const char* language;
        const char* themeFont;
        const char* expectLog;
    } cases[] = {
        // The theme's own font name is tried in the theme folder, then the default file.
        {"en.lang", "", "fail, try open /usr/quorin/res/BPreplayBold.otf"},
        {"zh.lang", "", "fail, try open /usr/quorin/res/HYZhengYuan-95W.ttf"},
        {"en.lang", "/mnt/SDCARD/missing.ttf", "open /mnt/SDCARD/missing.ttf 16"},
    };
    for (const Case& c : cases) {
        set_language_file(c.language);
        // A copy for each row keeps one row's folder and font out of the next.
        ThemeInfo t = theme;
        t.dir = "/mnt/SDCARD/Themes/Blue/";
        t.font = c.themeFont;
        testing::internal::CaptureStdout();
        changeThemeFonts(t);
        std::string log = testing::internal::GetCapturedStdout();
        // The log shows which file was tried. The fonts checked below must be there in each row,
        // even when the theme names a font file that does not exist.
        EXPECT_NE(std::string::npos, log.find(c.expectLog))
            << c.language << " " << c.themeFont << "\n"
            << log;
        EXPECT_NE(nullptr, fontRegular);
        EXPECT_NE(nullptr, fontBold);
        EXPECT_NE(nullptr, fontMiddle);
    }
}

// The descriptors this process holds open on a file.
std::vector<int> descriptorsOf(const std::string& path) {
    std::vector<int> out;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, (size_t)n) == path) out.push_back(atoi(e->d_name));
    }
    closedir(d);
    return out;
}

// MPEG-1 layer III frames of silence: what the music's decoder takes for an MP3 file.
std::string silentMp3() {
    std::string frame("\xff\xfb\x90\x00", 4);
    frame.resize(417, '\0');
    std::string bytes;
    for (int i = 0; i < 20; i++) bytes += frame;
    return bytes;
}

const char* const kMusic = "/mnt/SDCARD/Themes/Blue/sound/Sonvara-BGM-091.mp3";

// The music is read from the file the skin opened as a regular file, as a shell command started
// by the launcher must not inherit it; whatever else is there leaves the music off with its line.
TEST_F(Skin, TheMusicIsReadFromTheRegularFileTheSkinOpened) {
    const struct {
        const char* what;
        bool loaded;
    } cases[] = {
        {"mp3", true},
        // Read as an MP3 by its name, as SDL_mixer reads a name ending ".mp3", not by a guess
        // from its first bytes: a file whose first frame comes after some padding plays too.
        {"padded mp3", true},
        {"nothing", false},
        {"folder", false},
    };
    theme.dir = "/mnt/SDCARD/Themes/Blue/";
    const std::string music = root.at(kMusic);
    for (const auto& c : cases) {
        const std::string what = c.what;
        root.mkdir("/mnt/SDCARD/Themes/Blue/sound");
        if (what == "mp3") root.write(kMusic, silentMp3());
        if (what == "padded mp3") root.write(kMusic, std::string(64, '\0') + silentMp3());
        if (what == "folder") root.mkdir(kMusic);
        testing::internal::CaptureStderr();
        std::string log = captured([&] { ASSERT_TRUE(init_skin(theme)); });
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.loaded, skinMusic != nullptr) << c.what << "\n" << errors;
        EXPECT_NE(std::string::npos, log.find(std::string("Load Music ") + kMusic)) << c.what;
        const bool failLine =
            errors.find(std::string("load music ") + kMusic + " fail: ") != std::string::npos;
        EXPECT_EQ(!c.loaded, failLine) << c.what << "\n" << errors;
        if (what == "folder") {
            EXPECT_NE(std::string::npos, log.find(music + " is not a regular file, unreadable"))
                << log;
        }
        const std::vector<int> held = descriptorsOf(music);
        if (c.loaded) {
            ASSERT_EQ(1u, held.size()) << "the music holds its one file open";
            EXPECT_NE(0, fcntl(held[0], F_GETFD) & FD_CLOEXEC)
                << "the music's file was opened by name, past the regular-file opener";
        } else {
            EXPECT_TRUE(held.empty()) << c.what;
        }
        freeSkin();
        EXPECT_TRUE(descriptorsOf(music).empty()) << c.what << ": the music's file is left open";
        root.remove(kMusic);
    }
}

// SDL_mixer reads the music's stream while it plays, long after loading: the stream stays open
// until the music is freed, and only then is closed.
TEST_F(Skin, TheMusicPlaysFromItsStreamUntilTheSkinIsFreed) {
    theme.dir = "/mnt/SDCARD/Themes/Blue/";
    root.write(kMusic, silentMp3());
    ASSERT_EQ(0, Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048)) << Mix_GetError();
    testing::internal::CaptureStderr();
    captured([&] { init_skin(theme); });
    testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, skinMusic);
    const std::vector<int> held = descriptorsOf(root.at(kMusic));
    ASSERT_EQ(1u, held.size());
    const off_t loaded = lseek(held[0], 0, SEEK_CUR);
    ASSERT_EQ(0, Mix_PlayMusic(skinMusic, -1)) << Mix_GetError();
    off_t playing = loaded;
    for (int i = 0; i < 500 && playing == loaded; i++) {
        SDL_Delay(10);
        playing = lseek(held[0], 0, SEEK_CUR);
    }
    EXPECT_GT(playing, loaded) << "the playing music reads the stream the skin opened";
    freeSkin();
    EXPECT_TRUE(descriptorsOf(root.at(kMusic)).empty()) << "freed, the music's file is closed";
    Mix_CloseAudio();
}

// SDL_mixer's MP3 decoder converts every frame as it converted the first, into a buffer of its
// own size: a frame of another rate or channel count (from garbage, a damaged file, a mix of two
// files) or a low rate whose conversion outgrows that buffer overwrites the heap, and the
// launcher dies once the music has played (on the sound test, or when headphones come or go).
// Played and freed here in a child process, each must leave it well.
TEST_F(Skin, AnyMusicFilePlaysAndIsFreedWithoutHarm) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"silence at 44.1 kHz", times(silentFrame(3, 3, 9, 0, false), 200)},
        {"a frame header, then noise", silentFrame(3, 3, 9, 0, false) + noise(1 << 20, 1)},
        {"8 kHz mono", times(silentFrame(0, 3, 8, 2, true), 200)},
        {"MPEG-2 layer II at 22.05 kHz", times(silentFrame(2, 2, 8, 0, false), 200)},
        {"mono frames, then stereo ones",
         times(silentFrame(3, 3, 9, 0, true), 50) + times(silentFrame(3, 3, 9, 0, false), 200)},
        {"48 kHz frames, then 8 kHz ones",
         times(silentFrame(3, 3, 9, 1, false), 50) + times(silentFrame(0, 3, 8, 2, true), 200)},
    };
    theme.dir = "/mnt/SDCARD/Themes/Blue/";
    root.mkdir("/mnt/SDCARD/Themes/Blue/sound");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.write(kMusic, c.bytes);
        fflush(stdout);
        fflush(stderr);
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048) != 0) _exit(3);
            init_skin(theme);
            if (skinMusic) Mix_PlayMusic(skinMusic, -1);
            SDL_Delay(1500);
            freeSkin();
            Mix_CloseAudio();
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                    : "exit status " + std::to_string(WEXITSTATUS(status)));
    }
}

// A music file that becomes a FIFO between a look at it and its opening (a card written by
// another device, a tool's leftover) must not stop the skin: it is looked at once, as opened.
TEST_F(Skin, AMusicFileSwappedForAFifoNeverHoldsTheSkin) {
    theme.dir = "/mnt/SDCARD/Themes/Blue/";
    const std::string music = root.at(kMusic);
    const std::string fifo = root.at("/mnt/SDCARD/Themes/Blue/sound/pipe");
    const std::string regular = root.at("/mnt/SDCARD/Themes/Blue/sound/plain");
    const std::string tmp = root.at("/mnt/SDCARD/Themes/Blue/sound/next");
    root.write("/mnt/SDCARD/Themes/Blue/sound/plain", silentMp3());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    ASSERT_EQ(0, link(regular.c_str(), music.c_str()));
    std::atomic<bool> swapping{true};
    // Both stay linked under their own names, so a reader stuck on the FIFO can be let go.
    std::thread swapper([&] {
        while (swapping) {
            for (const std::string* next : {&fifo, &regular}) {
                unlink(tmp.c_str());
                if (link(next->c_str(), tmp.c_str()) == 0) rename(tmp.c_str(), music.c_str());
            }
        }
    });
    int loaded = 0;
    testing::internal::CaptureStderr();
    bool returned = returnsPastFifos({fifo}, [&] {
        captured([&] {
            for (int i = 0; i < 100; i++) {
                init_skin(theme);
                if (skinMusic) loaded++;
                freeSkin();
            }
        });
    });
    testing::internal::GetCapturedStderr();
    swapping = false;
    swapper.join();
    EXPECT_TRUE(returned) << "the skin waited on the FIFO put in place of the music";
    EXPECT_GT(loaded, 0) << "a regular file found there loads";
}

}  // namespace
