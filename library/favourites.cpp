#include "library/favourites.h"

#include <cjson/cJSON.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/root.h"
#include "runtime/files.h"

const char* const kFavouritesFile = "/mnt/SDCARD/Roms/favourite2.json";

namespace {

// Far above what a player collects (a line is about 200 bytes), far below what strains the console.
constexpr long kMaxFavouritesSize = 4 << 20;

// Bumped by every write of this module, so that a change within the file system's time
// granularity is still seen.
std::atomic<unsigned> writeGeneration{0};

const char* stringOf(cJSON* object, const char* key) {
    cJSON* item = cJSON_GetObjectItem(object, key);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

FavouritesRead readText(const std::string& path, std::string& text) {
    text.clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FavouritesRead::Missing;
    if (S_ISREG(st.st_mode) && st.st_size == 0) return FavouritesRead::Ok;
    FILE* f = S_ISREG(st.st_mode) ? openRegularFile(path) : nullptr;
    char* buf = nullptr;
    long n = 0;
    int r = f ? read_whole_file_upto(path.c_str(), f, &buf, kMaxFavouritesSize, &n) : -1;
    if (f) fclose(f);
    if (r != 0) {
        printf("read favourites %s fail\n", path.c_str());
        return FavouritesRead::Failed;
    }
    // Every byte: a NUL must not end the text, or a rewrite would drop the lines after it.
    text.assign(buf, (size_t)n);
    free(buf);
    return FavouritesRead::Ok;
}

// One write bit of owner, group or others is enough: 0644 & 0222 leaves 0200 and passes, 0444
// leaves 0 and is refused.
bool writable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;  // a new file
    // The permission bits, not access(): a player's read-only mark holds for root too.
    if ((st.st_mode & 0222) == 0) {
        printf("favourites %s is read-only, not written\n", path.c_str());
        return false;
    }
    return true;
}

// Takes over the object and deletes it. The unformatted print matters: it holds no raw line feed,
// and those inside strings are escaped, so an entry stays on one line. Gives an empty string when
// printing fails.
std::string printed(cJSON* object) {
    char* text = cJSON_PrintUnformatted(object);
    std::string line = text ? text : "";
    cJSON_free(text);
    cJSON_Delete(object);
    return line;
}

bool replaceFile(const std::string& path, const std::string& content) {
    bool ok = writeFileAtomic(path, content);
    // Raised after the write: raised before it, another thread could cache the old content under
    // the new number. A failed write raises it too, which costs only one more read.
    writeGeneration++;
    // Asks the system to flush its buffers, so that the change is less likely to be lost at
    // power-off.
    sync();
    return ok;
}

}  // namespace

std::string favouritesPath() {
    return rootedPath(kFavouritesFile);
}

FavouritesRead readFavourites(const std::string& path, std::vector<Favourite>& out) {
    out.clear();
    std::string text;
    FavouritesRead r = readText(path, text);
    if (r != FavouritesRead::Ok) return r;
    int type = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // A NUL byte, as a power cut leaves them, ends a line as a line feed does.
        size_t nl = text.find_first_of("\n\0", pos, 2);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        cJSON* object = cJSON_Parse(line.c_str());
        if (!cJSON_IsObject(object)) {
            if (!line.empty()) printf("favourite line not parsed: %s\n", line.c_str());
            cJSON_Delete(object);
            continue;
        }
        cJSON* t = cJSON_GetObjectItem(object, "type");
        if (cJSON_IsNumber(t)) type = t->valueint;
        Favourite f;
        f.type = type;
        f.line = line;
        const char* label = stringOf(object, "label");
        const char* launch = stringOf(object, "launch");
        f.valid = label && launch;
        if (label) f.label = label;
        if (launch) f.launch = launch;
        if (const char* s = stringOf(object, "rompath")) f.rompath = s;
        if (const char* s = stringOf(object, "imgpath")) f.imgpath = s;
        cJSON_Delete(object);
        out.push_back(f);
    }
    return FavouritesRead::Ok;
}

// The separators keep the parts apart; without them launch "ab" with ROM "c" would equal launch
// "a" with ROM "bc".
std::string favouriteIdentity(int type, const std::string& launch, const std::string& rompath) {
    return std::to_string(type) + '\n' + launch + '\n' + rompath;
}

// cJSON prints keys in the order they are added, so the order of these calls is the order in the
// file.
std::string appendedFavouriteLine(const Favourite& f) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "label", f.label.c_str());
    cJSON_AddStringToObject(o, "launch", f.launch.c_str());
    cJSON_AddNumberToObject(o, "type", f.type);
    if (f.type != kAppFavouriteType) {
        cJSON_AddStringToObject(o, "rompath", f.rompath.c_str());
        cJSON_AddStringToObject(o, "imgpath", f.imgpath.c_str());
    }
    return printed(o);
}

std::string rewrittenFavouriteLine(const Favourite& f) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "label", f.label.c_str());
    cJSON_AddStringToObject(o, "launch", f.launch.c_str());
    if (f.type != kAppFavouriteType) {
        cJSON_AddStringToObject(o, "rompath", f.rompath.c_str());
        cJSON_AddStringToObject(o, "imgpath", f.imgpath.c_str());
    }
    cJSON_AddNumberToObject(o, "type", f.type);
    return printed(o);
}

bool FavouritesAppend::open(const std::string& path) {
    mPath = path;
    mOpen = readText(path, mText) != FavouritesRead::Failed && writable(path);
    if (!mOpen) {
        printf("favourite not added to %s\n", path.c_str());
        return false;
    }
    printf("open %s %p\n", path.c_str(), (void*)this);
    return true;
}

bool FavouritesAppend::add(const std::string& line) {
    if (!mOpen) return false;
    mOpen = false;
    // A last line cut short by a power cut stays a line of its own.
    if (!mText.empty() && mText.back() != '\n') mText += '\n';
    mText += line;
    mText += '\n';
    return replaceFile(mPath, mText);
}

bool appendFavouriteLine(const std::string& path, const std::string& line) {
    FavouritesAppend file;
    return file.open(path) && file.add(line);
}

// An empty vector leaves an empty file, not a missing one.
bool writeFavouriteLines(const std::string& path, const std::vector<std::string>& lines) {
    if (!writable(path)) return false;
    std::string text;
    for (const std::string& l : lines) text += l + '\n';
    return replaceFile(path, text);
}

bool removeFavouritesFile(const std::string& path) {
    bool gone = unlink(path.c_str()) == 0;
    writeGeneration++;
    sync();
    return gone;
}

// Apps are known by label, as their lines carry no ROM path.
void FavouriteMarks::add(const Favourite& f) {
    if (!f.valid) return;
    if (f.type == kAppFavouriteType)
        apps.insert(f.label);
    else if (!f.rompath.empty())
        roms.insert(f.rompath);
}

namespace {

struct MarksCache {
    std::mutex lock;
    std::string path;
    // Whether the file existed when the marks were built.
    bool known = false;
    struct stat st;
    unsigned generation = 0;
    // Shared and const: a caller may go on using its set after the cache has moved to a newer one.
    std::shared_ptr<const FavouriteMarks> marks;
};

MarksCache& marksCache() {
    static MarksCache cache;
    return cache;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

std::shared_ptr<const FavouriteMarks> favouriteMarks(const std::string& path) {
    MarksCache& c = marksCache();
    struct stat st = {};
    bool exists = stat(path.c_str(), &st) == 0;
    // Both the stat data and the counter are taken before the file is read. A change during the
    // read then leaves older values in the cache, and the next call reads again.
    unsigned generation = writeGeneration.load();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        if (c.marks && c.path == path && c.generation == generation && c.known == exists &&
            (!exists || sameFile(c.st, st)))
            return c.marks;
    }
    // Read outside the lock; two threads reading at once only do the work twice.
    auto marks = std::make_shared<FavouriteMarks>();
    std::vector<Favourite> list;
    // An unreadable file gives an empty set, which is cached like any other until the file or the
    // counter changes.
    if (exists && readFavourites(path, list) == FavouritesRead::Ok)
        for (const Favourite& f : list) marks->add(f);
    std::lock_guard<std::mutex> hold(c.lock);
    c.path = path;
    c.known = exists;
    c.st = st;
    c.generation = generation;
    c.marks = marks;
    return marks;
}

bool isFavouriteRom(const std::string& rompath) {
    return favouriteMarks(favouritesPath())->hasRom(rompath);
}

bool isFavouriteApp(const std::string& label) {
    return favouriteMarks(favouritesPath())->hasApp(label);
}
