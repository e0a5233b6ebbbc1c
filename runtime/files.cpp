/*
 * Reads whole files into memory under a size limit and replaces files by way of a temporary and a
 * rename. A read by path opens the file through openRegularFile and openRegularFd, which turn away
 * anything but a regular file, then measures and copies it in read_whole_file_upto. A write goes
 * from createTemporary through a write loop, fsync and close to the rename. The remaining helpers
 * test paths and create folders. Failures come back as return values, several of them with a
 * printed line.
 */
#include "runtime/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Leaves the stream at its start, which read_whole_file_upto needs before its first fread.
long get_file_size(FILE* f) {
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    long n = ftell(f);
    rewind(f);
    return n;
}

int read_whole_file(const char* path, FILE* f, char** out) {
    return read_whole_file_upto(path, f, out, kMaxWholeFileSize);
}

int read_whole_file_upto(const char* path, FILE* f, char** out, long maxBytes, long* length) {
    *out = nullptr;
    long n = get_file_size(f);
    // An empty file fails here just as an unmeasurable one (-1) does, so success means at least
    // one byte.
    if (n <= 0 || n > maxBytes) {
        printf("%s invalid size %d\n", path, (int)n);
        return -1;
    }
    char* buf = static_cast<char*>(malloc(n + 1));
    if (!buf) return -1;
    long got = 0;
    // Up to ten short reads are joined; a file that shrank after it was measured ends with got
    // below n and fails.
    for (int i = 0; i < 10 && got < n; i++) {
        size_t r = fread(buf + got, 1, n - got, f);
        if (r == 0) break;
        got += (long)r;
    }
    if (got != n) {
        printf("read %s (%d vs %d)error : %d:%s\n", path, (int)got, (int)n, errno, strerror(errno));
        free(buf);
        return -1;
    }
    buf[n] = 0;
    *out = buf;
    if (length) *length = n;
    return 0;
}

// The text is emptied first, so after a failure it holds nothing of its former content.
int readWholeFile(const std::string& path, std::string& text, long maxBytes) {
    text.clear();
    FILE* f = openRegularFile(path);
    if (!f) return -1;
    char* buf = nullptr;
    long n = 0;
    int r = read_whole_file_upto(path.c_str(), f, &buf, maxBytes, &n);
    fclose(f);
    if (r != 0) return -1;
    text.assign(buf, (size_t)n);
    free(buf);
    return 0;
}

int openRegularFd(const std::string& path, int extraFlags, mode_t mode) {
    // O_RDONLY is zero on Linux, so an O_WRONLY in extraFlags becomes the access mode unhindered.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags, mode);
    if (fd < 0) return -1;
    struct stat st;
    // Asking the descriptor instead of the path checks the very file that was opened, even if the
    // path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        bool reading = (extraFlags & O_ACCMODE) == O_RDONLY;
        printf("%s is not a regular file, %s\n", path.c_str(),
               reading ? "unreadable" : "not written");
        close(fd);
        return -1;
    }
    // A regular file never blocks anyway; the flag only had to keep the open from waiting.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

FILE* openRegularFile(const std::string& path, int extraFlags) {
    int fd = openRegularFd(path, extraFlags);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    // When fdopen fails the descriptor is still ours to close; otherwise fclose closes it with the
    // stream.
    if (!f) close(fd);
    return f;
}

bool checkRegularFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return true;
    printf("%s is not a regular file, unreadable\n", path.c_str());
    return false;
}

namespace {

// Creates a file of its own beside path, under a name nothing else has, never opening or
// following what is there already: a folder, FIFO, link or file that another device, a crash or
// a tool left at a temporary's name stays as it is. Returns the descriptor, or -1.
int createTemporary(const std::string& path, int mode, std::string& tmp) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> counter{0};
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t seed =
        ((uint64_t)getpid() << 32) ^ (uint64_t)now.tv_nsec ^ ((uint64_t)now.tv_sec << 20);
    for (int attempt = 0; attempt < 100; attempt++) {
        // splitmix64: each attempt and each call a name of its own.
        uint64_t x = seed + ++counter * 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        tmp = path + ".";
        for (int i = 0; i < 6; i++, x /= sizeof kChars - 1) tmp += kChars[x % (sizeof kChars - 1)];
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name already taken leads to another attempt; any other error returns at once with
        // errno set for the caller's message.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool writeFileAtomic(const std::string& path, const std::string& content, int mode) {
    std::string tmp;
    int fd = createTemporary(path, mode, tmp);
    if (fd < 0) {
        printf("write %s fail: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    const char* p = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // A write may take only part: 300 of 1000 bytes moves p on by 300 and leaves 700 for the
        // next pass.
        p += w;
        left -= (size_t)w;
    }
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // incomplete content.
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        printf("write %s fail: %s\n", path.c_str(), strerror(errno));
        unlink(tmp.c_str());
    }
    return ok;
}

bool pathExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

bool isRegularFileEntry(const std::string& folder, const dirent* entry) {
    if (!entry) return false;
    if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_REG;
    struct stat st;
    return lstat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirs(const std::string& path, int mode) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    size_t slash = path.find_last_of('/');
    // Parents come first: "/a/b/c" tries "/a/b", which tries "/a". Their result is ignored because
    // the mkdir below fails if a parent is absent.
    if (slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash), mode);
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    // EEXIST also arises when a plain file has the name, so the final check decides.
    return isDirectory(path);
}
