// The one writer that replaces a file, through the saves of the player's files: whatever another
// device, a crash or a tool left where a temporary once went, the save lands and that leftover
// stays as it was.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <list>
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

}  // namespace
