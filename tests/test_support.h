// Shared fixtures: a temporary file-system root and SDL on its dummy drivers.
#pragma once
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Makes a fresh folder, points LAUNCHER_ROOT at it and removes it again at the end.
class TempRoot {
  public:
    TempRoot();
    ~TempRoot();
    const std::string& path() const { return mPath; }
    // Path inside the root for a console path such as "/mnt/system.json".
    std::string at(const std::string& consolePath) const { return mPath + consolePath; }
    void write(const std::string& consolePath, const std::string& content) const;
    std::string read(const std::string& consolePath) const;
    bool exists(const std::string& consolePath) const;
    void mkdir(const std::string& consolePath) const;
    void remove(const std::string& consolePath) const;

  private:
    std::string mPath;
};

// Makes a folder the working folder for the rest of a scope and goes back at its end: a command
// that a hostile name fooled leaves its file in the test's own root, never where the tests run.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::string& path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    std::string mPrevious;
};

// Brings SDL video (dummy driver), timers and SDL_ttf up once for the whole test program and
// gives the tests a 320x240 32-bit back surface and a screen surface.
void ensureSdl();
// Installs the project's default theme (res/) and fonts under the current root.
void installDefaultTheme(const TempRoot& root);
// Writes a solid w x h image that the skin loader reads, at a real (already rooted) path.
void writeImage(const std::string& fullPath, int w, int h, Uint8 r, Uint8 g, Uint8 b);
// Copies the two font files the skin opens into a real folder.
void installFonts(const std::string& folder);
// Reads a surface pixel as RGB.
void pixelAt(SDL_Surface* s, int x, int y, Uint8* r, Uint8* g, Uint8* b);
// Writes a PNG of w x h pixels given as rows of RGBA bytes (channels 4) or RGB bytes (3).
bool writePng(const std::string& path, int w, int h, int channels, const unsigned char* pixels);
// Runs a shell command; returns its exit status.
int sh(const std::string& command);
// How many descriptors the test program holds open now.
int openFdCount();
// The names a real folder holds, "." and ".." left out, sorted: what a write left beside its file.
std::vector<std::string> folderEntries(const std::string& fullPath);
// While set, every folder listing of the test program reports DT_UNKNOWN, as some file systems
// do (the C library's own readdir does the listing).
extern std::atomic<bool> listingsWithoutTypes;
// While set, the folder entries of every listing carry inode numbers other than those stat gives,
// as the entry of a mount point does, or a FAT listing of a folder not yet looked at.
extern std::atomic<bool> listingsNumberFoldersApart;
// Runs f and gives true when it returned within the time. Past it, f is taken to be stuck
// opening one of the FIFOs (real paths), which are then opened from the other side until f
// returns: a test of a blocking open fails instead of hanging.
bool returnsPastFifos(const std::vector<std::string>& fifos, const std::function<void()>& f,
                      int timeoutMs = 2000);
// Calls of stat and lstat by the whole test program, counted from its start.
extern std::atomic<int> statCalls;
// While set, called with the path of every open() of the test program just before it is made:
// a test may put something at a name after its owner chose it and before it is created.
extern std::atomic<void (*)(const char* path)> beforeOpen;
// While set, called with the path a descriptor names (as /proc shows it) whenever the test
// program syncs that descriptor's data to its disk.
extern std::atomic<void (*)(const char* path)> onSync;
// What f writes on standard output and error together, run in a child process whose output is
// buffered in blocks as the launcher's is and whose two streams share one file, as on the console.
std::string combinedLog(const std::function<void()>& f);
// While alive, no regular file of the test program grows past a few bytes, as on a full card: a
// write past them fails (EFBIG) instead of ending the program. Output going to a file meanwhile
// is cut as well, so nothing is captured in the scope.
class FullCard {
  public:
    FullCard();
    ~FullCard();
    FullCard(const FullCard&) = delete;
    FullCard& operator=(const FullCard&) = delete;

  private:
    struct rlimit mLimit;
    void (*mOldHandler)(int);
};
// What f prints on standard output.
template <typename F>
std::string captured(F f) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
// An MPEG audio frame of silence: version bits (3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5), layer (1..3),
// bitrate index, sample-rate index and whether it is mono.
std::string silentFrame(int version, int layer, int bitrateIndex, int rateIndex, bool mono);
// A piece n times over.
std::string times(const std::string& piece, int n);
// Bytes that look like nothing in particular, the same at every run of a seed.
std::string noise(size_t n, uint32_t seed);
