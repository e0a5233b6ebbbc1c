#include "tests/test_support.h"

#include <SDL/SDL_ttf.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

// The writer is a third-party header; its own style is not ours to warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "platform/keybox.h"
#include "runtime/files.h"
#include "ui/window.h"

TempRoot::TempRoot() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/launcher-test-XXXXXX";
    char* dir = mkdtemp(tmpl);
    mPath = dir ? dir : "/tmp/launcher-test-fallback";
    // The variable belongs to the whole process, so two roots must not overlap: the later one
    // takes over, and the first to be destroyed unsets it for both.
    setenv("LAUNCHER_ROOT", mPath.c_str(), 1);
}

TempRoot::~TempRoot() {
    // Shared memory lies outside the folder, so deleting the folder would not release it.
    shm_unlink(keyShmName());
    sh("rm -rf '" + mPath + "'");
    unsetenv("LAUNCHER_ROOT");
}

void TempRoot::write(const std::string& consolePath, const std::string& content) const {
    std::string full = at(consolePath);
    makeDirs(full.substr(0, full.find_last_of('/')));
    // The unnamed stream closes at the end of the statement, so the content can be read back as
    // soon as write returns.
    std::ofstream(full, std::ios::binary) << content;
}

// A missing file gives an empty string just as an empty file does; exists tells them apart.
std::string TempRoot::read(const std::string& consolePath) const {
    std::ifstream in(at(consolePath), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempRoot::exists(const std::string& consolePath) const {
    return pathExists(at(consolePath));
}

void TempRoot::mkdir(const std::string& consolePath) const {
    makeDirs(at(consolePath));
}

void TempRoot::remove(const std::string& consolePath) const {
    // On a symbolic link this deletes the link and leaves its target, and a path that is absent is
    // no error.
    sh("rm -rf '" + at(consolePath) + "'");
}

WorkingFolder::WorkingFolder(const std::string& path) {
    char buf[4096];
    // If the current folder cannot be determined, mPrevious stays empty and the destructor does
    // not change back.
    if (getcwd(buf, sizeof buf)) mPrevious = buf;
    if (chdir(path.c_str()) != 0) fprintf(stderr, "chdir %s failed\n", path.c_str());
}

WorkingFolder::~WorkingFolder() {
    if (!mPrevious.empty() && chdir(mPrevious.c_str()) != 0)
        fprintf(stderr, "chdir %s failed\n", mPrevious.c_str());
}

void ensureSdl() {
    if (SDL_WasInit(SDL_INIT_VIDEO) && TTF_WasInit() && screenSurface && backSurface) return;
    // SDL picks its drivers during initialisation, so both variables must be set before SDL_Init.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        abort();
    }
    if (!TTF_WasInit()) TTF_Init();
    // SDL owns the screen surface, so it must not be freed. It has 16 bits per pixel and
    // backSurface 32, which is why pixelAt handles both sizes.
    screenSurface = SDL_SetVideoMode(320, 240, 16, 0);
    if (!backSurface) backSurface = SDL_CreateRGBSurface(0, 320, 240, 32, 0, 0, 0, 0);
}

void writeImage(const std::string& fullPath, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    // The cast makes the product a size_t from the first factor on, so large sizes do not overflow
    // int.
    std::vector<unsigned char> pixels((size_t)w * h * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    writePng(fullPath, w, h, 3, pixels.data());
}

void installFonts(const std::string& folder) {
    makeDirs(folder);
    sh("cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + folder + "/HYZhengYuan-95W.ttf'");
    sh("cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf '" + folder + "/BPreplayBold.otf'");
}

void installDefaultTheme(const TempRoot& root) {
    std::string res = root.at("/usr/quorin/res");
    makeDirs(res);
    // The "/." copies the contents of the folder rather than the folder itself. The fonts follow
    // afterwards so that they replace copied files of the same name.
    sh("cp -r '" LAUNCHER_SOURCE_DIR "/res/.' '" + res + "/'");
    sh("cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc '" + res + "/HYZhengYuan-95W.ttf'");
    sh("cp /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf '" + res + "/BPreplayBold.otf'");
}

void pixelAt(SDL_Surface* s, int x, int y, Uint8* r, Uint8* g, Uint8* b) {
    SDL_LockSurface(s);
    // Rows are stepped by pitch because a row may be padded beyond its width.
    Uint8* p = (Uint8*)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    switch (s->format->BytesPerPixel) {
        case 2:
            v = *(Uint16*)p;
            break;
        case 4:
            v = *(Uint32*)p;
            break;
        default:
            v = p[0] | (p[1] << 8) | (p[2] << 16);
    }
    SDL_UnlockSurface(s);
    // A 16-bit surface keeps fewer bits per channel, so a colour read from it can differ slightly
    // from the one drawn.
    SDL_GetRGB(v, s->format, r, g, b);
}

bool writePng(const std::string& path, int w, int h, int channels, const unsigned char* pixels) {
    makeDirs(path.substr(0, path.find_last_of('/')));
    return stbi_write_png(path.c_str(), w, h, channels, pixels, w * channels) != 0;
}

int sh(const std::string& command) {
    int st = system(command.c_str());
    // Gives the command's exit code, or -1 if it was ended by a signal or could not be started.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int openFdCount() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d)) n++;
    closedir(d);
    return n;
}

std::vector<std::string> folderEntries(const std::string& fullPath) {
    std::vector<std::string> names;
    if (DIR* d = opendir(fullPath.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::atomic<bool> listingsWithoutTypes{false};
std::atomic<bool> listingsNumberFoldersApart{false};

bool returnsPastFifos(const std::vector<std::string>& fifos, const std::function<void()>& f,
                      int timeoutMs) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, late = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done; })) return;
        late = true;
        // A reader waits for a writer, a writer for a reader. A writer end is closed at once, so
        // the reader then sees the end of the file; reader ends stay open, and drained, until f
        // returns, so a writer never writes into a pipe nobody reads.
        std::vector<int> readers;
        char sink[4096];
        while (!done) {
            lock.unlock();
            for (const std::string& fifo : fifos) {
                int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (w >= 0) close(w);
                int r = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                if (r >= 0) readers.push_back(r);
            }
            for (int r : readers)
                while (read(r, sink, sizeof sink) > 0) {
                }
            lock.lock();
            cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
        }
        for (int r : readers) close(r);
    });
    f();
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    return !late;
}

extern "C" struct dirent* readdir(DIR* dir) {
    using Readdir = struct dirent* (*)(DIR*);
    static Readdir next = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
    struct dirent* e = next(dir);
    if (e && listingsNumberFoldersApart.load() && e->d_type == DT_DIR) e->d_ino += 1000003;
    if (e && listingsWithoutTypes.load()) e->d_type = DT_UNKNOWN;
    return e;
}

std::atomic<int> statCalls{0};

extern "C" int stat(const char* path, struct stat* st) {
    using Stat = int (*)(const char*, struct stat*);
    static Stat next = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
    statCalls++;
    return next(path, st);
}

extern "C" int lstat(const char* path, struct stat* st) {
    using Stat = int (*)(const char*, struct stat*);
    static Stat next = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "lstat"));
    statCalls++;
    return next(path, st);
}

std::atomic<void (*)(const char*)> beforeOpen{nullptr};

// The build reads files with 64-bit offsets, so every open() of ours is this one.
extern "C" int open64(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    // The hook may open files of its own: it sees only the calls made outside it.
    static thread_local bool inHook = false;
    if (auto hook = beforeOpen.load(); hook && !inHook) {
        inHook = true;
        hook(path);
        inHook = false;
    }
    return next(path, flags, mode);
}

std::atomic<void (*)(const char*)> onSync{nullptr};

namespace {

void reportSync(int fd) {
    auto hook = onSync.load();
    if (!hook) return;
    char target[4096];
    ssize_t n =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    target[n > 0 ? n : 0] = '\0';
    hook(target);
}

}  // namespace

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    int r = next(fd);
    if (r == 0) reportSync(fd);
    return r;
}

extern "C" int fdatasync(int fd) {
    using Sync = int (*)(int);
    static Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    int r = next(fd);
    if (r == 0) reportSync(fd);
    return r;
}

std::string combinedLog(const std::function<void()>& f) {
    char path[] = "/tmp/combined-log-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        f();
        fflush(stdout);
        _exit(0);
    }
    close(fd);
    if (pid > 0) waitpid(pid, nullptr, 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unlink(path);
    return text.str();
}

FullCard::FullCard() {
    getrlimit(RLIMIT_FSIZE, &mLimit);
    mOldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = mLimit;
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
}

FullCard::~FullCard() {
    setrlimit(RLIMIT_FSIZE, &mLimit);
    signal(SIGXFSZ, mOldHandler);
}

std::string silentFrame(int version, int layer, int bitrateIndex, int rateIndex, bool mono) {
    static const int kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    static const int kKbps[2][3][15] = {
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}};
    const int rate = kRates[version][rateIndex];
    const int bps = kKbps[version == 3][layer - 1][bitrateIndex] * 1000;
    const int bytes =
        layer == 1 ? 12 * bps / rate * 4 : (layer == 3 && version != 3 ? 72 : 144) * bps / rate;
    std::string frame(4, '\0');
    frame[0] = (char)0xFF;
    frame[1] = (char)(0xE0 | version << 3 | (4 - layer) << 1 | 1);
    frame[2] = (char)(bitrateIndex << 4 | rateIndex << 2);
    frame[3] = (char)(mono ? 0xC0 : 0x00);
    frame.resize((size_t)bytes, '\0');
    return frame;
}

std::string times(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += piece;
    return out;
}

std::string noise(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = (char)(seed >> 24);
    }
    return out;
}
