// The one writer that replaces a file, through the saves of the player's files: whatever another
// device, a crash or a tool left where a temporary once went, the save lands and that leftover
// stays as it was.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "library/favourites.h"
#include "library/recent_list.h"
#include "platform/keybox.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "tests/test_support.h"

namespace {

// A save of one of the player's files, and what the file holds once it landed.
struct Save {
    const char* file;  // console path
    std::function<void()> run;
    std::string written;  // a part of the new text
    mode_t mode;          // before the umask
};

std::vector<Save> saves() {
    Favourite contra;
    contra.label = "Contra";
    contra.rompath = "/mnt/SDCARD/Roms/FC/Contra.nes";
    contra.type = 7;
    const std::string line = appendedFavouriteLine(contra);
    return {
        {"/mnt/system.json",
         [] {
             KeyShm shm;
             InitKeyShm(&shm);
             SetKeyShm(&shm, KEYSHM_VOLUME, 13);
             save_system_settings(&shm, nullptr);
             UninitKeyShm(&shm);
         },
         "\"vol\":\t13", 0755},
        {"/mnt/SDCARD/Roms/favourite2.json",
         [line] { writeFavouriteLines(favouritesPath(), {line}); }, line + "\n", 0644},
        {"/mnt/SDCARD/Roms/recentlist.json",
         [] {
             std::list<RecentItem> list(1);
             list.front().label = "Tetris";
             list.front().rompath = "/mnt/SDCARD/Roms/GB/Tetris.gb";
             list.front().type = 9;
             saveRecentList(&list);
         },
         "\"Tetris\"", 0644},
    };
}

enum class Leftover { Folder, Fifo, DanglingLink, Link, File };
const struct {
    Leftover kind;
    const char* name;
} kLeftovers[] = {
    {Leftover::Folder, "folder"},
    {Leftover::Fifo, "FIFO"},
    {Leftover::DanglingLink, "dangling link"},
    {Leftover::Link, "link"},
    {Leftover::File, "file"},
};

// Makes the leftover at a real path; a link points at target, off the card.
void makeLeftover(Leftover kind, const std::string& at, const std::string& target) {
    switch (kind) {
        case Leftover::Folder:
            makeDirs(at + "/inside");
            break;
        case Leftover::Fifo:
            mkfifo(at.c_str(), 0644);
            break;
        case Leftover::Link:
            sh("printf mine > '" + target + "'");
            [[fallthrough]];
        case Leftover::DanglingLink:
            if (symlink(target.c_str(), at.c_str()) != 0) ADD_FAILURE() << at;
            break;
        case Leftover::File:
            sh("printf half > '" + at + "'");
            break;
    }
}

std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a path is, without following it: its type and what a link names, a file holds or a
// folder lists.
std::string describe(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "nothing";
    char buf[256];
    if (S_ISLNK(st.st_mode)) {
        ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        return "link to " + std::string(buf, n > 0 ? (size_t)n : 0);
    }
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISDIR(st.st_mode)) {
        std::string names;
        for (const std::string& name : folderNames(path)) names += " " + name;
        return "folder of" + names;
    }
    FILE* f = fopen(path.c_str(), "rb");
    size_t n = f ? fread(buf, 1, sizeof buf, f) : 0;
    if (f) fclose(f);
    return "file " + std::string(buf, n);
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

TEST(SafeWriter, ALeftoverAtAnEarlierTemporaryNameIsHarmlessToEverySave) {
    for (const Save& save : saves()) {
        for (const auto& leftover : kLeftovers) {
            const std::string what = std::string(save.file) + " past a " + leftover.name;
            TempRoot outside;
            TempRoot root;
            root.write(save.file, "old");
            const std::string file = root.at(save.file);
            const std::string tmp = file + ".tmp";
            const std::string target = outside.at("/target");
            makeLeftover(leftover.kind, tmp, target);
            const std::string before = describe(tmp);
            const std::vector<std::string> names = folderNames(folderOf(file));
            std::string log;
            bool returned = returnsPastFifos({tmp}, [&] { log = captured(save.run); });
            ASSERT_TRUE(returned) << what << ": waited on the FIFO";
            EXPECT_NE(std::string::npos, root.read(save.file).find(save.written))
                << what << ": not saved\n"
                << log;
            EXPECT_EQ(before, describe(tmp)) << what;
            EXPECT_EQ(leftover.kind == Leftover::Link ? "file mine" : "nothing", describe(target))
                << what << ": written through the link";
            EXPECT_EQ(names, folderNames(folderOf(file))) << what << ": a temporary was left";
            struct stat st;
            ASSERT_EQ(0, stat(file.c_str(), &st)) << what;
            EXPECT_EQ(save.mode & ~currentUmask(), st.st_mode & 0777) << what;
        }
    }
}

// A save that cannot land keeps the old file whole and takes its own temporary away, and only
// that: what was left at an earlier temporary's name stays.
TEST(SafeWriter, ASaveThatCannotLandKeepsTheOldFileAndRemovesOnlyItsOwnTemporary) {
    for (const Save& save : saves()) {
        TempRoot root;
        const std::string old = "{\"an old file that is longer than the card takes\": 1}\n";
        root.write(save.file, old);
        const std::string file = root.at(save.file);
        root.write(std::string(save.file) + ".tmp", "half");
        const std::vector<std::string> names = folderNames(folderOf(file));
        {
            FullCard full;
            save.run();
        }
        EXPECT_EQ(old, root.read(save.file)) << save.file;
        EXPECT_EQ("half", root.read(std::string(save.file) + ".tmp")) << save.file;
        EXPECT_EQ(names, folderNames(folderOf(file))) << save.file;
    }
}

// How describe shows what makeLeftover made.
std::string leftOver(Leftover kind, const std::string& target) {
    switch (kind) {
        case Leftover::Folder:
            return "folder of . .. inside";
        case Leftover::Fifo:
            return "fifo";
        case Leftover::Link:
        case Leftover::DanglingLink:
            return "link to " + target;
        case Leftover::File:
            return "file half";
    }
    return "";
}

// What the open hook below puts at the first names taken beside one file, and what it put.
struct Taker {
    std::string prefix;  // the file's real path and "."
    Leftover kind = Leftover::File;
    std::string target;  // where a link points
    std::vector<std::string> taken;
    std::vector<int> readers;  // a FIFO's reader, so that a writer opening it never waits
};
Taker taker;

// Other threads of the test program may open files meanwhile.
std::mutex hookLock;

void takeTheName(const char* path) {
    std::lock_guard<std::mutex> lock(hookLock);
    if (taker.taken.size() >= 2 || strncmp(path, taker.prefix.c_str(), taker.prefix.size()) != 0)
        return;
    makeLeftover(taker.kind, path, taker.target);
    if (taker.kind == Leftover::Fifo) taker.readers.push_back(open(path, O_RDONLY | O_NONBLOCK));
    taker.taken.push_back(path);
}

// Another writer or a tool may create a name in the moment between the writer choosing it and
// creating its temporary there: the writer never opens what it did not create, takes a name of
// its own, and the save lands.
TEST(SafeWriter, ANameTakenJustBeforeTheTemporaryIsCreatedIsLeftAloneAndTheSaveLands) {
    for (const Save& save : saves()) {
        for (const auto& leftover : kLeftovers) {
            const std::string what = std::string(save.file) + " past a " + leftover.name;
            TempRoot outside;
            TempRoot root;
            root.write(save.file, "old");
            const std::string file = root.at(save.file);
            std::vector<std::string> names = folderNames(folderOf(file));
            taker = Taker{file + ".", leftover.kind, outside.at("/target"), {}, {}};
            beforeOpen = takeTheName;
            std::string log = captured(save.run);
            beforeOpen = nullptr;
            for (int fd : taker.readers) close(fd);
            ASSERT_EQ(2u, taker.taken.size()) << what << ": no temporary was made beside the file";
            EXPECT_NE(std::string::npos, root.read(save.file).find(save.written))
                << what << ": not saved\n"
                << log;
            for (const std::string& taken : taker.taken) {
                EXPECT_EQ(leftOver(leftover.kind, taker.target), describe(taken))
                    << what << ": " << taken;
                names.push_back(taken.substr(taken.find_last_of('/') + 1));
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, folderNames(folderOf(file))) << what << ": a temporary was left";
            EXPECT_EQ(leftover.kind == Leftover::Link ? "file mine" : "nothing",
                      describe(taker.target))
                << what << ": written through the link";
        }
    }
}

// What reached the disk while the writer ran, by the path each descriptor named then.
std::vector<std::string> synced;
void noteSync(const char* path) {
    std::lock_guard<std::mutex> lock(hookLock);
    synced.push_back(path);
}
std::vector<std::string> created;
void noteOpen(const char* path) {
    std::lock_guard<std::mutex> lock(hookLock);
    created.push_back(path);
}

// A power cut right after the rename must find the new text: it is on the disk while it still
// has its temporary's name, before it takes the file's.
TEST(SafeWriter, TheNewTextIsOnTheDiskBeforeItTakesTheFilesName) {
    for (const Save& save : saves()) {
        TempRoot root;
        root.write(save.file, "old");
        const std::string file = root.at(save.file);
        char* real = realpath(folderOf(file).c_str(), nullptr);
        ASSERT_NE(nullptr, real);
        const std::string folder = real;
        free(real);
        synced.clear();
        created.clear();
        onSync = noteSync;
        beforeOpen = noteOpen;
        captured(save.run);
        onSync = nullptr;
        beforeOpen = nullptr;
        std::vector<std::string> temporaries;
        for (const std::string& path : created)
            if (path.compare(0, file.size() + 1, file + ".") == 0)
                temporaries.push_back(folder + path.substr(path.find_last_of('/')));
        ASSERT_EQ(1u, temporaries.size()) << save.file;
        EXPECT_NE(synced.end(), std::find(synced.begin(), synced.end(), temporaries[0]))
            << save.file << ": " << temporaries[0] << " was not synced under its name";
        EXPECT_NE(std::string::npos, root.read(save.file).find(save.written)) << save.file;
    }
}

}  // namespace
