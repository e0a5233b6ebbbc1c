#include "runtime/storage.h"

#include <cJSON.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/probes.h"
#include "platform/root.h"
#include "platform/shell.h"
#include "runtime/files.h"

namespace {

const char* const kSDCard = "/mnt/SDCARD";
const char* const kP2Mount = "/mnt/P2EXT";
const char* const kP2Device = "/dev/mmcblk0p2";
const char* const kSwapFile = "/mnt/SDCARD/cachefile";
const char* const kNeogeoBios = "/mnt/P2EXT/system/neogeo.zip";

constexpr uint64_t kSmallestCard = 0x0FFFFFFF;
constexpr size_t kSwapTableLimit = 64 * 1024;  // only the first entry is looked at

// The systems' keys in "/usr/quorin/res/oplatform.json", in the order of the built-in ids 5..14.
const char* const kOplatformKeys[] = {"mame", "neogeo", "fc", "sfc", "gb",
                                      "md",   "gba",    "ms", "pce", "ps"};
constexpr int kFirstSystemId = 5;
constexpr int kSystemCount = sizeof kOplatformKeys / sizeof kOplatformKeys[0];

// What a fresh card gets per built-in system.
struct CardSystem {
    const char* romFolder;
    const char* licence;  // looked for in the ROM folder
    const char* source;   // copied there when missing
    const char* imgFolder;
};
const CardSystem kCardSystems[] = {
    {"/mnt/SDCARD/Roms/ARCADE/", "/mnt/SDCARD/Roms/ARCADE//COPYING",
     "/usr/quorin/res/licenses/mame/COPYING", "/mnt/SDCARD/Imgs/ARCADE/"},
    {"/mnt/SDCARD/Roms/NEOGEO/", "/mnt/SDCARD/Roms/NEOGEO//COPYING",
     "/usr/quorin/res/licenses/mame/COPYING", "/mnt/SDCARD/Imgs/NEOGEO/"},
    {"/mnt/SDCARD/Roms/FC/", "/mnt/SDCARD/Roms/FC//COPYING",
     "/usr/quorin/res/licenses/fceux/COPYING", "/mnt/SDCARD/Imgs/FC/"},
    {"/mnt/SDCARD/Roms/SFC/", "/mnt/SDCARD/Roms/SFC//LICENSE",
     "/usr/quorin/res/licenses/bsnes/LICENSE", "/mnt/SDCARD/Imgs/SFC/"},
    {"/mnt/SDCARD/Roms/GB/", "/mnt/SDCARD/Roms/GB//COPYING",
     "/usr/quorin/res/licenses/gamebatte/COPYING", "/mnt/SDCARD/Imgs/GB/"},
    {"/mnt/SDCARD/Roms/MD/", "/mnt/SDCARD/Roms/MD//COPYING",
     "/usr/quorin/res/licenses/picodrive/COPYING", "/mnt/SDCARD/Imgs/MD/"},
    {"/mnt/SDCARD/Roms/GBA/", "/mnt/SDCARD/Roms/GBA//COPYING.DOC",
     "/usr/quorin/res/licenses/gPsp/COPYING.DOC", "/mnt/SDCARD/Imgs/GBA/"},
    {"/mnt/SDCARD/Roms/MS/", "/mnt/SDCARD/Roms/MS//license", "/usr/quorin/res/licenses/sms/license",
     "/mnt/SDCARD/Imgs/MS/"},
    {"/mnt/SDCARD/Roms/PCE/", "/mnt/SDCARD/Roms/PCE//COPYING",
     "/usr/quorin/res/licenses/temper/COPYING", "/mnt/SDCARD/Imgs/PCE/"},
    {"/mnt/SDCARD/Roms/PS", "/mnt/SDCARD/Roms/PS/COPYING",
     "/usr/quorin/res/licenses/pcsx_rearmed/COPYING", "/mnt/SDCARD/Imgs/PS"},
};
const char* const kCardTopFolders[] = {"/mnt/SDCARD/Apps", "/mnt/SDCARD/Roms", "/mnt/SDCARD/Imgs"};

// Emulator settings a reset removes: a folder and the file pattern the shell expands in it.
struct ConfigFiles {
    const char* folder;
    const char* pattern;
};
const ConfigFiles kEmulatorConfigs[] = {
    {"/mnt/SDCARD/Roms/ARCADE//.mame4all/configs/", "*.cfg"},
    {"/mnt/SDCARD/Roms/FC//.fceux/", "fceux.cfg"},
    {"/mnt/SDCARD/Roms/FC//.fceux/cfg/", "*.cfg"},
};

// The database suffixes of every version so far, the one in use (7) among them.
const char* const kDatabaseSuffixes[] = {"", "1", "2", "3", "4", "5", "6", "7"};

std::vector<std::string> otherPlatformPaths;
std::atomic<RomFolderLister> customRomFolders{nullptr};

// A path as one literal shell word; a leading dash would be read as an option.
std::string shellPath(const std::string& path) {
    return shellQuoteBare(!path.empty() && path[0] == '-' ? "./" + path : path);
}

std::string consoleWord(const char* consolePath) {
    return shellPath(rootedPath(consolePath));
}

void makeFolder(const char* consolePath) {
    std::string path = rootedPath(consolePath);
    if (!isDirectory(path)) mkdir(path.c_str(), 0777);
}

bool isRegularFileOfSize(const std::string& path, int64_t size) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size;
}

// The mount table writes blanks, tabs, newlines and backslashes in paths as octal escapes.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); i++) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* d = field.c_str() + i + 1;
            if (d[0] >= '0' && d[0] <= '3' && d[1] >= '0' && d[1] <= '7' && d[2] >= '0' &&
                d[2] <= '7') {
                out += (char)((d[0] - '0') * 64 + (d[1] - '0') * 8 + (d[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// True when a line of the mount table mounts a file system at wanted (no trailing slash).
bool mountLineIs(const std::string& line, const std::string& wanted) {
    std::istringstream fields(line);
    std::string device, point;
    return (fields >> device >> point) && unescapeMountField(point) == wanted;
}

// The folder a path names once its links and parent steps are followed; the path itself when
// it does not exist.
std::string resolvedFolder(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string out = real ? real : path;
    free(real);
    return out;
}

// The custom emulators' ROM folders name console folders; anything else would let the database
// clean-up reach "/" or the working folder. Parent steps are fine ("../../Roms/PICO" from the
// emulator's folder), as long as they do not lead to "/".
bool isUsableRomFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/' || withoutTrailingSlashes(folder) == "/" ||
        resolvedFolder(rootedPath(folder)) == resolvedFolder(rootedPath("/"))) {
        printf("removeAllDBFiles: refused rom folder \"%s\"\n", folder.c_str());
        return false;
    }
    return true;
}

bool endsWith(const std::string& name, const std::string& tail) {
    return name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// The names the shell pattern "*_cache<suffix>.db" matched: no leading dot, any suffix in use.
bool isDatabaseName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    for (const char* suffix : kDatabaseSuffixes)
        if (endsWith(name, std::string("_cache") + suffix + ".db")) return true;
    return false;
}

// Whether a name is taken, by anything: a link, dangling or not, counts, since a copy to it would
// go through it. A name that cannot be looked at counts as taken too.
bool nameTaken(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// A folder itself, not a link to one.
bool isRealFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes a file, link or whole folder, never following a link.
void removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
                removeTree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        if (rmdir(path.c_str()) != 0) printf("remove %s fail: %s\n", path.c_str(), strerror(errno));
    } else if (unlink(path.c_str()) != 0) {
        printf("remove %s fail: %s\n", path.c_str(), strerror(errno));
    }
}

// The entries of a folder, dot names left out as the shell's "*" leaves them.
std::vector<std::string> listFolder(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    return names;
}

}  // namespace

std::string sdCardSpaceText(uint64_t total, uint64_t free) {
    if (total <= kSmallestCard) {
        printf("totalspace %lld\n", (long long)total);
        return "unmounted";
    }
    return std::to_string((total - free) >> 30) + "G/" + std::to_string(total >> 30) + "G";
}

std::string getSDCardSpaceText() {
    std::string path = rootedPath(kSDCard);
    FileSystemSpace space;
    if (fileSystemSpace(path, &space) != 0) {
        printf("statvfs (%s) fail, error is %s", path.c_str(), strerror(errno));
        return "umounted";
    }
    return sdCardSpaceText(space.total, space.free);
}

int getSDCardFreeMB() {
    std::string path = rootedPath(kSDCard);
    FileSystemSpace space;
    if (fileSystemSpace(path, &space) != 0) {
        printf("statvfs (%s) fail, error is %s", path.c_str(), strerror(errno));
        return 0;
    }
    if (space.total <= kSmallestCard) {
        printf("totalspace %lld\n", (long long)space.total);
        return 0;
    }
    return (int)(space.free >> 20);
}

bool mountTableHas(const std::string& table, const std::string& mountPoint) {
    std::string wanted = withoutTrailingSlashes(mountPoint);
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line))
        if (mountLineIs(line, wanted)) return true;
    return false;
}

int isMounted(const char* mountPoint) {
    if (!mountPoint) return 0;
    FILE* f = fopen(rootedPath("/proc/mounts").c_str(), "r");
    if (!f) return 0;
    std::string wanted = withoutTrailingSlashes(mountPoint);
    // Read to the end however long the table grows: a card listed late is still mounted.
    char* buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    int found = 0;
    while ((n = getline(&buf, &cap, f)) >= 0) {
        std::string line(buf, (size_t)n);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (mountLineIs(line, wanted)) {
            printf("found :  %s\n", line.c_str());
            found = 1;
            break;
        }
    }
    free(buf);
    fclose(f);
    return found;
}

int isSDCardMounted() {
    return isMounted(kSDCard);
}

int systemOnSPINand() {
    return pathExists(rootedPath("/sys/devices/soc/spinand/modalias")) ? 1 : 0;
}

int fileExists(const char* folder, const char* prefix, int length) {
    if (length <= 0 || !folder || !prefix) return 0;
    std::string dir = rootedPath(folder);
    DIR* d = opendir(dir.c_str());
    if (!d) {
        printf("fileExists open %s fail\n", folder);
        return 0;
    }
    int found = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (strncasecmp(e->d_name, prefix, (size_t)length) != 0) continue;
        struct stat st;
        if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = 1;
            break;
        }
    }
    closedir(d);
    return found;
}

int isSystemCard() {
    return pathExists(rootedPath("/sys/block/mmcblk0/mmcblk0p2")) &&
                   pathExists(rootedPath("/sys/block/mmcblk0/mmcblk0p1")) &&
                   fileExists(kSDCard, "KERNEL", 6)
               ? 1
               : 0;
}

int mountP2EXT() {
    if (isMounted(kP2Mount)) {
        printf("%s mounted\n", kP2Mount);
        return 1;
    }
    printf("%s not mounted\n", kP2Mount);
    runShellCommand(consoleWord("/usr/sbin/tune2fs") + " -O ^has_journal " +
                    consoleWord(kP2Device));
    makeFolder(kP2Mount);
    runShellCommand("mount -t ext4 " + consoleWord(kP2Device) + " " + consoleWord(kP2Mount));
    return isMounted(kP2Mount);
}

int initOtherPlatformSDCardPath() {
    otherPlatformPaths.clear();
    makeFolder("/mnt/P2EXT/.dbs");
    const char* file = "/usr/quorin/res/oplatform.json";
    std::string path = rootedPath(file);
    std::string text;
    if (!pathExists(path)) {
        printf("fail to open %s\n", file);
        return 0;
    }
    if (readWholeFile(path, text) != 0) {
        printf("fail to load %s\n", file);
        return 0;
    }
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root) {
        printf("parse fail : %s\n", text.c_str());
        return 0;
    }
    std::string base = rootedPath(kP2Mount) + "/";
    // Keys are looked up in any case, as everywhere else in the launcher's JSON files.
    cJSON* list = cJSON_GetObjectItem(root, "list");
    if (!cJSON_IsArray(list)) list = nullptr;
    cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, list) {
        cJSON* check = cJSON_GetObjectItem(entry, "checkpath");
        if (cJSON_IsString(check)) {
            std::string checkPath = base + check->valuestring;
            if (!pathExists(checkPath)) {
                printf("checkpath %s not exists\n", checkPath.c_str());
                continue;
            }
        }
        for (const char* key : kOplatformKeys) {
            cJSON* v = cJSON_GetObjectItem(entry, key);
            otherPlatformPaths.push_back(cJSON_IsString(v) ? base + v->valuestring : "");
        }
    }
    cJSON_Delete(root);
    return (int)otherPlatformPaths.size();
}

std::string getP2EXTXmlPath(int systemId) {
    if (!isSystemCard() || !isMounted(kP2Mount)) return "";
    int at = systemId - kFirstSystemId;
    if (at < 0 || at >= kSystemCount || at >= (int)otherPlatformPaths.size()) return "";
    const std::string& path = otherPlatformPaths[at];
    if (path.empty()) return "";
    printf("get xml %d: %s\n", systemId, path.c_str());
    return path;
}

int copyNeogeoBios(const char* folder) {
    if (!folder) return -1;
    std::string dir = rootedPath(folder);
    // cp would wait for ever on a FIFO left at the BIOS: only a regular file is copied. Given no
    // folder (one gone, a dangling link), cp would write the BIOS as that name.
    if (!isDirectory(dir) || nameTaken(dir + "/neogeo.zip") ||
        !checkRegularFile(rootedPath(kNeogeoBios)))
        return -1;
    return runShellCommand("cp " + consoleWord(kNeogeoBios) + " " + shellPath(dir));
}

void setCustomRomFolderLister(RomFolderLister lister) {
    customRomFolders.store(lister);
}

int removeAllDBFiles() {
    printf("removeAllDBFiles\n");
    // No shell: the folders come from the card, and a listing does what the pattern did.
    if (isSystemCard()) {
        std::string dbs = rootedPath("/mnt/P2EXT/.dbs");
        for (const std::string& name : listFolder(dbs)) removeTree(dbs + "/" + name);
    }
    // The lists write their databases beside the games on a system card too.
    RomFolderLister lister = customRomFolders.load();
    std::vector<std::string> folders = lister ? lister() : std::vector<std::string>();
    for (const std::string& folder : folders) {
        if (!isUsableRomFolder(folder)) continue;
        std::string dir = rootedPath(folder);
        printf("removedbfiles %s/*_cache*.db\n", dir.c_str());
        for (const std::string& name : listFolder(dir)) {
            std::string path = dir + "/" + name;
            if (!isDatabaseName(name) || !isRegularFile(path)) continue;
            if (unlink(path.c_str()) != 0)
                printf("remove %s fail: %s\n", path.c_str(), strerror(errno));
        }
    }
    sync();
    return 1;
}

int resetEmulatorConfigs() {
    for (const ConfigFiles& c : kEmulatorConfigs)
        runShellCommand("rm -f " + consoleWord(c.folder) + c.pattern);
    sync();
    return 1;
}

int setupSDCard() {
    if (isSystemCard()) return -1;
    for (const char* folder : kCardTopFolders) makeFolder(folder);
    for (const CardSystem& s : kCardSystems) {
        makeFolder(s.romFolder);
        // cp into a folder that is a link writes where the link points, off the card too.
        if (!isRealFolder(withoutTrailingSlashes(rootedPath(s.romFolder)))) {
            printf("%s is no folder, no licence copied\n", s.romFolder);
            continue;
        }
        if (!nameTaken(rootedPath(s.licence)))
            runShellCommand("cp " + consoleWord(s.source) + " " + consoleWord(s.romFolder));
    }
    for (const CardSystem& s : kCardSystems) makeFolder(s.imgFolder);
    return 0;
}

int64_t getSwapSize() {
    std::string table;
    if (!readSystemFile("/proc/swaps", kSwapTableLimit, table)) return 0;
    std::istringstream in(table);
    std::string header, entry;
    if (!std::getline(in, header) || !std::getline(in, entry)) return 0;
    // Fields of any length: a long swap file name must not read as "no swap".
    std::istringstream fields(entry);
    std::string name, type, sizeText;
    if (!(fields >> name >> type >> sizeText)) return 0;
    char* end = nullptr;
    errno = 0;
    long long size = strtoll(sizeText.c_str(), &end, 10);
    if (end == sizeText.c_str() || *end || errno == ERANGE) return 0;
    printf("swap file %s\n", name.c_str());
    return size;
}

int setupSwapFile() {
    std::string path = rootedPath(kSwapFile);
    std::string file = shellPath(path);
    if (!isRegularFileOfSize(path, kSwapFileBytes)) {
        if (remove(path.c_str()) == 0) printf("removed %s\n", path.c_str());
        int freeMB = getSDCardFreeMB();
        int neededMB = (int)(kSwapFileBytes >> 20);
        if (freeMB < neededMB) {
            printf("no room for swap file: %d MiB free, %d MiB needed\n", freeMB, neededMB);
            return -1;
        }
        runShellCommand("dd if=" + consoleWord("/dev/zero") + " of=" + file +
                        " bs=1M count=128;chmod 600 " + file + ";mkswap " + file);
        // A file cut short (card full, pulled, write error) must never become swap.
        if (!isRegularFileOfSize(path, kSwapFileBytes)) {
            if (remove(path.c_str()) == 0)
                printf("swap file %s incomplete, removed\n", path.c_str());
            else
                printf("swap file %s not made\n", path.c_str());
            return -1;
        }
    }
    return runShellCommand("swapon " + file);
}

int checkGameListSha256(const char* file, const char* checksumFile) {
    if (!file || !checksumFile) return 0;
    std::string sum = shellPath(rootedPath("/tmp/.gamelist_sha256"));
    runShellCommand("sha256sum " + shellPath(rootedPath(file)) + " > " + sum);
    return runShellCommand("diff " + sum + " " + shellPath(rootedPath(checksumFile))) == 0 ? 1 : 0;
}

int createSwapFileJob(void*) {
    if (!isSDCardMounted()) {
        printf("sd card not mounted, no swap file\n");
        return 0;
    }
    if (setupSwapFile() != 0) {
        printf("swap file not enabled\n");
        return -1;
    }
    return 1;
}
