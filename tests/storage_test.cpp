#include "runtime/storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/probes.h"
#include "runtime/files.h"
#include "tests/test_support.h"
#include "ui/busy_screen.h"
#include "ui/skin.h"

namespace {

const char* const kSwaps = "/proc/swaps";
const char* const kSwapsHeader = "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n";
const char* const kMountsWithCard =
    "/dev/root / ext4 rw 0 0\n/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0\n";

// A root whose shell commands reach the stand-ins: the stubs first on PATH, and the tools the
// launcher names by absolute path forwarded to them from under the root.
class StubbedRoot : public TempRoot {
  public:
    // Every test on this root starts with the card mounted, the second partition not mounted and
    // no swap active. The old PATH is kept so that the destructor can put it back.
    StubbedRoot() {
        const char* path = getenv("PATH");
        mOldPath = path ? path : "";
        setenv("PATH", (std::string(LAUNCHER_SOURCE_DIR "/scripts/stubs:") + mOldPath).c_str(), 1);
        write("/usr/sbin/tune2fs", "#!/bin/sh\nexec tune2fs \"$@\"\n");
        // The forwarder is started by its absolute path, which needs the execute bit.
        chmod(at("/usr/sbin/tune2fs").c_str(), 0755);
        write("/proc/mounts", kMountsWithCard);
        write(kSwaps, kSwapsHeader);
        mkdir("/mnt/SDCARD");
    }
    // These settings outlive the object, so they are undone here and not at the end of each test.
    // A failed ASSERT leaves the test early and still passes through this destructor.
    ~StubbedRoot() {
        setenv("PATH", mOldPath.c_str(), 1);
        unsetenv("DD_STUB_FAIL");
        setSpaceProbe(nullptr);
    }
    std::string stubLog() const { return read("/stubs.log"); }
    // Supplies the three things isSystemCard asks for: both partition folders and a kernel file on
    // the card.
    void makeSystemCard() const {
        mkdir("/sys/block/mmcblk0/mmcblk0p1");
        mkdir("/sys/block/mmcblk0/mmcblk0p2");
        write("/mnt/SDCARD/kernel.img", "k");
    }

  private:
    std::string mOldPath;
    // Members are destroyed before the base class, so this one ends while TempRoot's folder still
    // exists.
    WorkingFolder mHere{path()};
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A missing file gives -1, which keeps it apart from an empty one.
long long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// The mask leaves the permission bits and drops the file type, so the result compares directly
// with a value such as 0600. A missing file gives -1.
int fileMode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 0777) : -1;
}

// A hostile name that the shell ran would have left a file named pwned in the root, which is
// also the working folder of every command a StubbedRoot test runs.
bool somethingRan(const TempRoot& root) {
    // grep succeeds when find prints at least one path, so status 0 means that a file of that name
    // exists somewhere below the root.
    return sh("find '" + root.path() + "' -name pwned | grep -q .") == 0;
}

// The second field of a row must equal the whole mount point: a longer name, a shorter name, a
// folder below it or the same text in the device field doesn't count. A trailing "/" on the wanted
// point is ignored. The mount table writes a space as \040, so "my\040card" matches "my card",
// while the incomplete escape "\04" stays as literal text.
TEST(Storage, MountPointsAreMatchedExactly) {
    struct Row {
        const char* table;
        const char* point;
        bool mounted;
    } rows[] = {
        {"/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0\n", "/mnt/SDCARD", true},
        {"/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0\n", "/mnt/SDCARD/", true},
        {"/dev/sdb1 /mnt/SDCARD2 vfat rw 0 0\n", "/mnt/SDCARD", false},
        {"/dev/sdb1 /mnt/SDCARD/x vfat rw 0 0\n", "/mnt/SDCARD", false},
        {"/dev/sdb1 /mnt/SD vfat rw 0 0\n", "/mnt/SDCARD", false},
        {"/mnt/SDCARD /mnt/other vfat rw 0 0\n", "/mnt/SDCARD", false},
        {"/dev/sdb1 /media/my\\040card vfat rw 0 0\n", "/media/my card", true},
        {"/dev/sdb1 /media/card\\040 vfat rw 0 0\n", "/media/card ", true},
        {"/dev/sdb1 /media/card\\040 vfat rw 0 0\n", "/media/card", false},
        {"/dev/sdb1 /media/card\\04 vfat rw 0 0\n", "/media/card\\04", true},
        {"/dev/root / ext4 rw 0 0\n\n/dev/mmcblk0p2 /mnt/P2EXT ext4 rw 0 0", "/mnt/P2EXT", true},
        {"", "/mnt/SDCARD", false},
    };
    for (const Row& r : rows) EXPECT_EQ(r.mounted, mountTableHas(r.table, r.point)) << r.table;

    TempRoot root;
    EXPECT_EQ(0, isSDCardMounted()) << "no mount table";
    root.write("/proc/mounts",
               "/dev/sdb1 /mnt/SDCARD2 vfat rw 0 0\n/dev/sdc /mnt/SDCARD/x vfat 0 0\n");
    EXPECT_EQ(0, isSDCardMounted());
    root.write("/proc/mounts", kMountsWithCard);
    EXPECT_EQ(1, isSDCardMounted());

    // A long table (many loop and overlay mounts) is read to its end.
    std::string table;
    // The card's row comes after more than 300 KiB of other mounts, so a reader that stops at a
    // fixed buffer size would report the card as missing.
    while (table.size() < 300 * 1024)
        table += "/dev/loop" + std::to_string(table.size()) + " /media/loop" +
                 std::to_string(table.size()) + " squashfs ro 0 0\n";
    root.write("/proc/mounts", table + "/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0\n");
    EXPECT_EQ(1, isSDCardMounted());
    root.write("/proc/mounts", table + "/dev/mmcblk0p1 /mnt/SDCARD vfat rw 0 0");
    EXPECT_EQ(1, isSDCardMounted()) << "last line without a line end";
}

TEST(Storage, CardSpaceInWholeGigabytes) {
    // Used space is worked out in bytes and only then cut down to whole GiB. In the second row 29
    // GiB + 5 MiB minus 26 GiB + 10 MiB leaves 5 MiB less than 3 GiB, shown as 2G; rounding both
    // numbers first would give 3G. 0x0FFFFFFF is one byte short of 256 MiB, the smallest total
    // that counts as a card.
    const uint64_t GiB = 1ull << 30, MiB = 1ull << 20;
    struct Row {
        uint64_t total, free;
        const char* text;
    } rows[] = {
        {29 * GiB, 26 * GiB, "3G/29G"},  {29 * GiB + 5 * MiB, 26 * GiB + 10 * MiB, "2G/29G"},
        {0x0FFFFFFF, 0, "unmounted"},    {255 * MiB, 100 * MiB, "unmounted"},
        {256 * MiB, 256 * MiB, "0G/0G"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.text, sdCardSpaceText(r.total, r.free));

    TempRoot root;
    // This text is spelled differently from the "unmounted" above: it is the answer when the mount
    // point itself is missing, not when the total is too small.
    EXPECT_EQ("umounted", getSDCardSpaceText()) << "no mount point";
    EXPECT_EQ(0, getSDCardFreeMB());
}

// The file's name has to begin with "kernel" in any case, and it has to be a file. "KeRnEl_v2"
// passes, while "mykernel", ".KERNEL" and a folder named KERNEL don't.
TEST(Storage, SystemCardNeedsBothPartitionsAndAKernelFile) {
    struct Row {
        bool p1, p2;
        const char* file;  // in /mnt/SDCARD
        bool folder;       // the name is a folder, not a file
        int systemCard;
    } rows[] = {
        {true, true, "kernel.img", false, 1}, {true, true, "KERNEL", false, 1},
        {true, true, "KeRnEl_v2", false, 1},  {true, true, "mykernel", false, 0},
        {true, true, ".KERNEL", false, 0},    {true, true, "KERNEL", true, 0},
        {false, true, "KERNEL", false, 0},    {true, false, "KERNEL", false, 0},
        {true, true, nullptr, false, 0},
    };
    for (const Row& r : rows) {
        // A new root for each row keeps the partitions and kernel file of one row from counting in
        // the next.
        TempRoot root;
        root.mkdir("/mnt/SDCARD");
        if (r.p1) root.mkdir("/sys/block/mmcblk0/mmcblk0p1");
        if (r.p2) root.mkdir("/sys/block/mmcblk0/mmcblk0p2");
        if (r.file && r.folder) root.mkdir(std::string("/mnt/SDCARD/") + r.file);
        if (r.file && !r.folder) root.write(std::string("/mnt/SDCARD/") + r.file, "k");
        EXPECT_EQ(r.systemCard, isSystemCard()) << (r.file ? r.file : "(none)");
    }
    TempRoot root;
    EXPECT_EQ(0, fileExists("/mnt/SDCARD", "KERNEL", 6)) << "missing folder";
    root.write("/mnt/SDCARD/KERNEL", "k");
    // The file is there, but a compare length of 0 must find nothing instead of matching any name.
    EXPECT_EQ(0, fileExists("/mnt/SDCARD", "KERNEL", 0));
    EXPECT_EQ(0, systemOnSPINand());
    // This file is the only difference between the two answers around it.
    root.write("/sys/devices/soc/spinand/modalias", "spi");
    EXPECT_EQ(1, systemOnSPINand());
}

// The mount table starts without the second partition and the root has no mount point for it, so
// the first call has to create the folder and mount. The table then holds the partition's row, and
// the second call reports success without adding to the command log.
TEST(Storage, SecondPartitionIsMountedOnce) {
    StubbedRoot root;
    EXPECT_EQ(1, mountP2EXT());
    std::string log = root.stubLog();
    // The caret makes tune2fs clear the feature, so the journal is switched off. The device path
    // must carry the root's prefix, or the command would reach for the machine's own device.
    EXPECT_TRUE(contains(log, "tune2fs -O ^has_journal " + root.at("/dev/mmcblk0p2") + "\n"))
        << log;
    EXPECT_TRUE(contains(
        log, "mount -t ext4 " + root.at("/dev/mmcblk0p2") + " " + root.at("/mnt/P2EXT") + "\n"))
        << log;
    EXPECT_TRUE(root.exists("/mnt/P2EXT"));
    EXPECT_TRUE(contains(root.read("/proc/mounts"), "/dev/mmcblk0p2 /mnt/P2EXT ext4"));
    EXPECT_EQ(1, mountP2EXT());
    EXPECT_EQ(log, root.stubLog()) << "a mounted partition runs nothing";
}

TEST(Storage, SecondPartitionGamelistPaths) {
    StubbedRoot root;
    root.makeSystemCard();
    root.write("/proc/mounts",
               std::string(kMountsWithCard) + "/dev/mmcblk0p2 /mnt/P2EXT ext4 rw 0 0\n");
    EXPECT_EQ(0, initOtherPlatformSDCardPath()) << "no oplatform.json";
    root.write("/usr/quorin/res/oplatform.json", "{\"list\": [");
    EXPECT_EQ(0, initOtherPlatformSDCardPath()) << "malformed";
    // The first entry is passed over because its check path isn't on the partition; the second is
    // used because "games" exists. Its "fc" is a number instead of a string, which leaves id 7
    // without a path and doesn't spoil the other keys.
    root.write("/usr/quorin/res/oplatform.json", R"({"list": [
        {"checkpath": "absent", "mame": "gone/mame.xml"},
        {"checkpath": "games", "mame": "xml/mame.xml", "neogeo": "xml/neo.xml", "fc": 7,
         "ps": "xml/ps.xml"}]})");
    root.mkdir("/mnt/P2EXT/games");
    // 10 isn't the number of paths found, since the entry in use gives only three. Ids 4 and 15
    // below, on either side of the ten ids 5 to 14, have no path.
    EXPECT_EQ(10, initOtherPlatformSDCardPath());
    EXPECT_TRUE(root.exists("/mnt/P2EXT/.dbs"));
    struct Row {
        int id;
        std::string path;
    } rows[] = {
        {5, root.at("/mnt/P2EXT/xml/mame.xml")},
        {6, root.at("/mnt/P2EXT/xml/neo.xml")},
        {7, ""},
        {9, ""},
        {14, root.at("/mnt/P2EXT/xml/ps.xml")},
        {4, ""},
        {15, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(r.path, getP2EXTXmlPath(r.id)) << r.id;
    // The paths are still loaded, but taking the partition's row out of the mount table is enough
    // to make the lookup return nothing.
    root.write("/proc/mounts", kMountsWithCard);
    EXPECT_EQ("", getP2EXTXmlPath(5)) << "second partition not mounted";
}

TEST(Storage, SecondPartitionListKeysInAnyCase) {
    StubbedRoot root;
    root.makeSystemCard();
    root.write("/proc/mounts",
               std::string(kMountsWithCard) + "/dev/mmcblk0p2 /mnt/P2EXT ext4 rw 0 0\n");
    root.mkdir("/mnt/P2EXT/games");
    // The keys here differ in case from those in the test above, and even between the two entries.
    // The first entry must still be recognised as absent, or "gone/mame.xml" could be returned for
    // id 5.
    root.write("/usr/quorin/res/oplatform.json", R"({"List": [
        {"CheckPath": "absent", "MAME": "gone/mame.xml"},
        {"CheckPath": "games", "Mame": "xml/mame.xml", "GB": "xml/gb.xml"}]})");
    EXPECT_EQ(10, initOtherPlatformSDCardPath());
    EXPECT_EQ(root.at("/mnt/P2EXT/xml/mame.xml"), getP2EXTXmlPath(5));
    EXPECT_EQ(root.at("/mnt/P2EXT/xml/gb.xml"), getP2EXTXmlPath(9));
}

TEST(Storage, SecondPartitionPathsWithParentStepsAreTakenAsTheFileSystemFollowsThem) {
    StubbedRoot root;
    root.makeSystemCard();
    root.write("/proc/mounts",
               std::string(kMountsWithCard) + "/dev/mmcblk0p2 /mnt/P2EXT ext4 rw 0 0\n");
    root.mkdir("/mnt/P2EXT/games");
    root.write("/mnt/SDCARD/xml/mame.xml", "<gameList/>");
    root.write("/mnt/P2EXT/xml/fc.xml", "<gameList/>");
    // From /mnt/P2EXT the first check path climbs to /mnt and down to /mnt/SDCARD/xml, which
    // exists. The second would shorten to "games" if the text alone were tidied up, but the file
    // system fails at the missing "gone" before it reaches "..".
    root.write("/usr/quorin/res/oplatform.json", R"({"list": [
        {"checkpath": "../SDCARD/xml", "mame": "../SDCARD/xml/mame.xml", "fc": "games/../xml/fc.xml"},
        {"checkpath": "gone/../games", "mame": "xml/other.xml"}]})");
    std::string out;
    int held = 0;
    out = captured([&] { held = initOtherPlatformSDCardPath(); });
    EXPECT_EQ(10, held) << "an entry whose check path climbs through a missing folder is unusable\n"
                        << out;
    // The path comes back with its ".." steps still in it. Only the file system resolves them,
    // which the pathExists check then confirms.
    EXPECT_EQ(root.at("/mnt/P2EXT/../SDCARD/xml/mame.xml"), getP2EXTXmlPath(5));
    EXPECT_TRUE(pathExists(getP2EXTXmlPath(5)));
    EXPECT_EQ(root.at("/mnt/P2EXT/games/../xml/fc.xml"), getP2EXTXmlPath(7));
    EXPECT_TRUE(pathExists(getP2EXTXmlPath(7)));
}

// Folder names a custom emulator's configuration may hold, each of which a shell would misread.
const char* const kHostileFolders[] = {
    "/mnt/SDCARD/Roms/plain",
    "/mnt/SDCARD/Roms/with space",
    "/mnt/SDCARD/Roms/quote\"double",
    "/mnt/SDCARD/Roms/quote'single",
    "/mnt/SDCARD/Roms/semi;touch pwned",
    "/mnt/SDCARD/Roms/$(touch pwned)",
    "/mnt/SDCARD/Roms/`touch pwned`",
    "/mnt/SDCARD/Roms/star*",
};

std::vector<std::string> hostileFolders() {
    return std::vector<std::string>(std::begin(kHostileFolders), std::end(kHostileFolders));
}

// A database is a regular file matching *_cache*.db whose name doesn't begin with a dot. Each
// folder gets three of those, plus near misses that must survive: another ending, a hidden name, a
// folder and a link.
TEST(Storage, DatabasesInAnyFolderNameAreRemovedExactly) {
    StubbedRoot root;
    setCustomRomFolderLister(hostileFolders);
    for (const char* folder : kHostileFolders) {
        std::string f = folder;
        root.write(f + "/games_cache.db", "db");
        root.write(f + "/games_cache7.db", "db");
        root.write(f + "/sub_cache3.db", "db");
        root.write(f + "/game.zip", "rom");
        root.write(f + "/notes_cache.txt", "keep");
        root.write(f + "/.hidden_cache.db", "keep");
        root.mkdir(f + "/folder_cache.db");
        // A link is no database of this folder, whatever it points at.
        root.write(f + "/target.bin", "keep");
        // The link's text is relative to the folder that holds it, so it points at the target.bin
        // written just before.
        ASSERT_EQ(0, symlink("target.bin", root.at(f + "/link_cache.db").c_str())) << f;
    }
    // As a shell pattern, the listed folder "star*" would also match this one, which nobody
    // listed.
    root.write("/mnt/SDCARD/Roms/starX/games_cache.db", "not listed");
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, removeAllDBFiles());
    std::string out = testing::internal::GetCapturedStdout();
    setCustomRomFolderLister(nullptr);
    EXPECT_FALSE(contains(out, "run cmd:")) << "no shell: " << out;
    for (const char* folder : kHostileFolders) {
        std::string f = folder;
        EXPECT_FALSE(root.exists(f + "/games_cache.db")) << f;
        EXPECT_FALSE(root.exists(f + "/games_cache7.db")) << f;
        EXPECT_FALSE(root.exists(f + "/sub_cache3.db")) << f;
        EXPECT_TRUE(root.exists(f + "/game.zip")) << f;
        EXPECT_TRUE(root.exists(f + "/notes_cache.txt")) << f;
        EXPECT_TRUE(root.exists(f + "/.hidden_cache.db")) << f;
        EXPECT_TRUE(root.exists(f + "/folder_cache.db")) << f;
        struct stat st;
        // lstat looks at the link itself, so this check doesn't depend on whether its target is
        // still there.
        EXPECT_EQ(0, lstat(root.at(f + "/link_cache.db").c_str(), &st)) << f;
        EXPECT_TRUE(root.exists(f + "/target.bin")) << f;
    }
    EXPECT_TRUE(root.exists("/mnt/SDCARD/Roms/starX/games_cache.db")) << "a * in a name is literal";
    EXPECT_FALSE(somethingRan(root));
}

// The first four are empty, relative or the root itself. The fifth climbs from Roms to the card,
// to /mnt and then to "/", so it leaves the card although it begins with the card's path. The last
// one climbs only as far as the card and goes down again to Roms/PICO, so it is accepted like
// "good".
std::vector<std::string> unusableFolders() {
    return {"",
            "Roms/relative",
            "/",
            "//",
            "/mnt/SDCARD/Roms/../../..",
            "/mnt/SDCARD/Roms/good",
            "/mnt/SDCARD/Emus/pico/../../Roms/PICO"};
}

TEST(Storage, DatabaseCleanUpRefusesFoldersOutsideTheCard) {
    StubbedRoot root;
    // Where each refused folder would have reached: the root's "/" and the working folder.
    root.write("/games_cache.db", "keep");
    root.write("/Roms/relative/games_cache.db", "keep");
    root.write("/mnt/SDCARD/Roms/good/games_cache.db", "db");
    // An emulator's folder named from its own: the database is where the steps lead.
    root.mkdir("/mnt/SDCARD/Emus/pico");
    root.write("/mnt/SDCARD/Roms/PICO/PICO_cache7.db", "db");
    setCustomRomFolderLister(unusableFolders);
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, removeAllDBFiles());
    std::string out = testing::internal::GetCapturedStdout();
    setCustomRomFolderLister(nullptr);
    EXPECT_TRUE(root.exists("/games_cache.db"));
    EXPECT_TRUE(root.exists("/Roms/relative/games_cache.db"));
    EXPECT_FALSE(root.exists("/mnt/SDCARD/Roms/good/games_cache.db"));
    EXPECT_FALSE(root.exists("/mnt/SDCARD/Roms/PICO/PICO_cache7.db"));
    // The log puts the folder in quotes, which keeps even the empty name visible.
    for (const char* refused :
         {"\"\"", "\"Roms/relative\"", "\"/\"", "\"//\"", "\"/mnt/SDCARD/Roms/../../..\""})
        EXPECT_TRUE(contains(out, std::string("refused rom folder ") + refused)) << out;
    EXPECT_FALSE(contains(out, "run cmd:")) << out;
}

// The lists write their databases beside the games on a system card as on any other, so a
// refresh clears them there as well as on the second partition.
TEST(Storage, SystemCardDatabasesGoFromBesideTheGamesAndFromTheSecondPartition) {
    StubbedRoot root;
    root.makeSystemCard();
    // The second partition's .dbs is emptied by a wider rule than the ROM folders: the subfolder
    // "old" goes with its content and only dot names stay, while .dbs itself and whatever lies
    // beside it are kept.
    root.write("/mnt/P2EXT/.dbs/FC_cache7.db", "db");
    root.write("/mnt/P2EXT/.dbs/GB_cache7.db", "db");
    root.write("/mnt/P2EXT/.dbs/old/MD_cache6.db", "db");
    root.write("/mnt/P2EXT/.dbs/.keep", "x");
    root.write("/mnt/P2EXT/keep", "x");
    setCustomRomFolderLister(hostileFolders);
    for (const char* folder : kHostileFolders) {
        std::string f = folder;
        root.write(f + "/games_cache7.db", "db");
        root.write(f + "/games_cache3.db", "db");
        root.write(f + "/game.zip", "rom");
    }
    std::string out = captured([] { EXPECT_EQ(1, removeAllDBFiles()); });
    setCustomRomFolderLister(nullptr);
    EXPECT_FALSE(root.exists("/mnt/P2EXT/.dbs/FC_cache7.db"));
    EXPECT_FALSE(root.exists("/mnt/P2EXT/.dbs/GB_cache7.db"));
    EXPECT_FALSE(root.exists("/mnt/P2EXT/.dbs/old"));
    EXPECT_TRUE(root.exists("/mnt/P2EXT/.dbs/.keep")) << "dot names were never matched";
    EXPECT_TRUE(root.exists("/mnt/P2EXT/.dbs"));
    EXPECT_TRUE(root.exists("/mnt/P2EXT/keep"));
    for (const char* folder : kHostileFolders) {
        std::string f = folder;
        EXPECT_FALSE(root.exists(f + "/games_cache7.db")) << f;
        EXPECT_FALSE(root.exists(f + "/games_cache3.db")) << f;
        EXPECT_TRUE(root.exists(f + "/game.zip")) << f;
        // This is a log line and not a command. The "*" in it is plain text, and the check for
        // "run cmd:" below confirms that no shell was started.
        EXPECT_TRUE(contains(out, "removedbfiles " + root.at(f) + "/*_cache*.db\n")) << out;
    }
    EXPECT_FALSE(contains(out, "run cmd:")) << "no shell: " << out;
    EXPECT_FALSE(somethingRan(root));
}

// GNU cp refuses to write through a dangling link unless asked to behave as POSIX says, as the
// console's own cp does.
class CpThroughDanglingLinks {
  public:
    // cp reads this from its environment, and a child process inherits it, so the setting holds
    // for commands started while the object lives.
    CpThroughDanglingLinks() { setenv("POSIXLY_CORRECT", "1", 1); }
    ~CpThroughDanglingLinks() { unsetenv("POSIXLY_CORRECT"); }
};

// readlink adds no terminating zero, so the string is built from the returned length. Anything
// that isn't a link gives "", so comparing with the expected target also fails when the link has
// been replaced by a file.
std::string linkTarget(const std::string& path) {
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? "" : std::string(buf, (size_t)n);
}

// Whatever is at a licence's name on a fresh card stays as it is, a link most of all: a copy
// would go through it and write wherever it points, off the card too. So does a link in place of
// the PS folder, which cp is given without a trailing "/" and would take for the file to write.
TEST(Storage, FreshCardNeverWritesALicenceThroughALinkAtItsName) {
    struct Row {
        const char* licence;  // where the link is: the licence's name, or the ROM folder's
        const char* source;   // its text, under "/usr/quorin/res/licenses/"
        bool targetExists;    // a live link, else a dangling one
    } rows[] = {
        {"/mnt/SDCARD/Roms/FC/COPYING", "fceux/COPYING", false},
        {"/mnt/SDCARD/Roms/SFC/LICENSE", "bsnes/LICENSE", false},
        {"/mnt/SDCARD/Roms/PS/COPYING", "pcsx_rearmed/COPYING", false},
        {"/mnt/SDCARD/Roms/GBA/COPYING.DOC", "gPsp/COPYING.DOC", true},
        {"/mnt/SDCARD/Roms/PS", "pcsx_rearmed/COPYING", false},
        {"/mnt/SDCARD/Roms/PS", "pcsx_rearmed/COPYING", true},
    };
    for (const Row& r : rows) {
        TempRoot outside;
        StubbedRoot root;
        CpThroughDanglingLinks cp;
        // All the licence texts are in place, so a copy that doesn't happen is due to the link and
        // not to a missing source.
        for (const char* s : {"mame/COPYING", "fceux/COPYING", "bsnes/LICENSE", "gamebatte/COPYING",
                              "picodrive/COPYING", "gPsp/COPYING.DOC", "sms/license",
                              "temper/COPYING", "pcsx_rearmed/COPYING"})
            root.write(std::string("/usr/quorin/res/licenses/") + s, "licence text");
        const std::string target = outside.at("/licence");
        if (r.targetExists) outside.write("/licence", "mine");
        std::string licence = r.licence;
        // Creates only the parent of the link, which leaves the link's name free: for
        // Roms/FC/COPYING that is Roms/FC, but for Roms/PS it is just Roms.
        root.mkdir(licence.substr(0, licence.find_last_of('/')));
        ASSERT_EQ(0, symlink(target.c_str(), root.at(licence).c_str())) << licence;
        std::string out = captured([] { EXPECT_EQ(0, setupSDCard()); });
        // A missing file also reads as "", so this line alone can't tell an empty file created
        // through the link from no file at all. The pathExists check below does.
        EXPECT_EQ(r.targetExists ? "mine" : "", outside.read("/licence")) << licence;
        EXPECT_EQ(r.targetExists, pathExists(target)) << licence << "\n" << out;
        EXPECT_EQ(target, linkTarget(root.at(licence))) << licence << ": the link stays";
        // The space after the source closes cp's first argument in the logged command, so this
        // looks for a command that was given exactly this licence.
        EXPECT_FALSE(contains(out, std::string("licenses/") + r.source + " "))
            << licence << ": no cp into its folder\n"
            << out;
        EXPECT_EQ("licence text", root.read("/mnt/SDCARD/Roms/ARCADE/COPYING"))
            << "a folder without anything at the name gets its licence";
    }
}

// A ROM folder that is itself a link gets no licence: "cp" into a link that dangles writes a
// file wherever it points, and into a live one writes in a folder off the card.
TEST(Storage, FreshCardCopiesALicenceOnlyIntoARealFolder) {
    const struct {
        const char* folder;
        bool targetExists;  // a live link to a folder, else a dangling one
    } rows[] = {
        {"/mnt/SDCARD/Roms/PS", false},
        {"/mnt/SDCARD/Roms/PS", true},
        {"/mnt/SDCARD/Roms/FC", false},
        {"/mnt/SDCARD/Roms/FC", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.folder) + (r.targetExists ? ", a live link" : ", dangling"));
        TempRoot outside;
        StubbedRoot root;
        CpThroughDanglingLinks cp;
        root.write("/usr/quorin/res/licenses/pcsx_rearmed/COPYING", "licence text");
        root.write("/usr/quorin/res/licenses/fceux/COPYING", "licence text");
        root.write("/usr/quorin/res/licenses/temper/COPYING", "licence text");
        const std::string target = outside.at("/folder");
        if (r.targetExists) outside.mkdir("/folder");
        root.mkdir("/mnt/SDCARD/Roms");
        ASSERT_EQ(0, symlink(target.c_str(), root.at(r.folder).c_str()));
        std::string out = captured([] { EXPECT_EQ(0, setupSDCard()); });
        struct stat st;
        // The two cases leave different traces. A live target exists from the start, so a wrong
        // copy shows as a COPYING inside it; a dangling target must still not exist, not even as a
        // file made by cp.
        if (r.targetExists) {
            EXPECT_FALSE(pathExists(target + "/COPYING")) << "written off the card\n" << out;
        } else {
            EXPECT_NE(0, lstat(target.c_str(), &st)) << "written through the link\n" << out;
        }
        EXPECT_EQ(target, linkTarget(root.at(r.folder))) << "the link stays";
        // temper/COPYING belongs to PCE, which is no link. Its arrival shows that the licence step
        // did run, so the missing copy for the linked folder isn't just a step that was skipped.
        EXPECT_EQ("licence text", root.read("/mnt/SDCARD/Roms/PCE/COPYING"))
            << "a real folder gets its licence";
    }
}

// For each folder name the first copy must arrive and the second must be refused, because a BIOS
// is already there.
TEST(Storage, NeogeoBiosIsCopiedIntoAnyFolderName) {
    StubbedRoot root;
    EXPECT_EQ(-1, copyNeogeoBios("/mnt/SDCARD/Roms/NEOGEO")) << "no BIOS on the second partition";
    root.write("/mnt/P2EXT/system/neogeo.zip", "bios");
    for (const char* folder : kHostileFolders) {
        root.mkdir(folder);
        EXPECT_EQ(0, copyNeogeoBios(folder)) << folder;
        EXPECT_EQ("bios", root.read(std::string(folder) + "/neogeo.zip")) << folder;
        // The text differs from the source, so an overwritten file would show up as "bios".
        root.write(std::string(folder) + "/neogeo.zip", "own");
        EXPECT_EQ(-1, copyNeogeoBios(folder)) << folder;
        EXPECT_EQ("own", root.read(std::string(folder) + "/neogeo.zip")) << folder;
    }
    EXPECT_FALSE(somethingRan(root));
}

TEST(Storage, AFifoAtTheNeogeoBiosIsNotCopied) {
    StubbedRoot root;
    root.mkdir("/mnt/SDCARD/Roms/NEOGEO");
    root.mkdir("/mnt/P2EXT/system");
    std::string fifo = root.at("/mnt/P2EXT/system/neogeo.zip");
    // Opening a FIFO for reading waits until something opens it for writing. A copy that simply
    // opened the BIOS would therefore never return, which is why the call runs under
    // returnsPastFifos.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    int result = 0;
    std::string out;
    bool returned = returnsPastFifos({fifo}, [&] {
        out = captured([&] { result = copyNeogeoBios("/mnt/SDCARD/Roms/NEOGEO"); });
    });
    EXPECT_TRUE(returned) << "waited on the FIFO";
    EXPECT_EQ(-1, result);
    EXPECT_FALSE(root.exists("/mnt/SDCARD/Roms/NEOGEO/neogeo.zip"));
    EXPECT_TRUE(contains(out, fifo + " is not a regular file, unreadable\n")) << out;
}

// A link at the BIOS's name in the game's folder is the player's: the copy never goes through it.
// Nor does it go to a game's folder that is gone (a favourite or recent game whose folder was
// removed) or left as a dangling link: cp, given no folder, would write the BIOS as that file.
TEST(Storage, NeogeoBiosIsNeverCopiedThroughALinkAtItsName) {
    enum class Folder { LinkAtTheBios, Missing, DanglingLink };
    const struct {
        const char* what;
        Folder folder;
    } cases[] = {
        {"a link at the BIOS's name", Folder::LinkAtTheBios},
        {"a folder that is gone", Folder::Missing},
        {"a dangling link for the folder", Folder::DanglingLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot outside;
        StubbedRoot root;
        CpThroughDanglingLinks cp;
        root.write("/mnt/P2EXT/system/neogeo.zip", "bios");
        // Only Roms is made here. NEOGEO itself stays missing unless the case below creates it as
        // a folder or as a link.
        root.mkdir("/mnt/SDCARD/Roms");
        const std::string folder = root.at("/mnt/SDCARD/Roms/NEOGEO");
        const std::string target = outside.at("/neogeo.zip");
        // Stays empty for the missing folder, which has no link to create or to check afterwards.
        std::string link;  // the link the case made, which must stay as it is
        if (c.folder == Folder::LinkAtTheBios) {
            root.mkdir("/mnt/SDCARD/Roms/NEOGEO");
            link = folder + "/neogeo.zip";
        } else if (c.folder == Folder::DanglingLink) {
            link = folder;
        }
        if (!link.empty()) {
            ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
        }
        int result = 0;
        std::string out = captured([&] { result = copyNeogeoBios("/mnt/SDCARD/Roms/NEOGEO"); });
        EXPECT_EQ(-1, result) << out;
        // The target is never created by the test, so if it exists now, the copy went through the
        // link.
        EXPECT_FALSE(pathExists(target)) << out;
        if (!link.empty()) {
            EXPECT_EQ(target, linkTarget(link)) << "the link stays";
        }
        if (c.folder == Folder::Missing) {
            EXPECT_FALSE(pathExists(folder)) << "the BIOS written as the folder's name";
        }
        EXPECT_FALSE(contains(out, "run cmd:")) << out;
    }
}

// In the mame4all folder the .cfg files under configs go and other files stay. In .fceux,
// fceux.cfg and the .cfg files under cfg go, while other.cfg beside them stays, so the ending
// alone doesn't decide.
TEST(Storage, EmulatorConfigsAreReset) {
    StubbedRoot root;
    const char* removed[] = {
        "/mnt/SDCARD/Roms/ARCADE/.mame4all/configs/default.cfg",
        "/mnt/SDCARD/Roms/ARCADE/.mame4all/configs/kof97.cfg",
        "/mnt/SDCARD/Roms/FC/.fceux/fceux.cfg",
        "/mnt/SDCARD/Roms/FC/.fceux/cfg/mario.cfg",
    };
    const char* kept[] = {
        "/mnt/SDCARD/Roms/ARCADE/.mame4all/configs/readme.txt",
        "/mnt/SDCARD/Roms/FC/.fceux/other.cfg",
        "/mnt/SDCARD/Roms/FC/mario.nes",
    };
    for (const char* f : removed) root.write(f, "x");
    for (const char* f : kept) root.write(f, "x");
    EXPECT_EQ(1, resetEmulatorConfigs());
    for (const char* f : removed) EXPECT_FALSE(root.exists(f)) << f;
    for (const char* f : kept) EXPECT_TRUE(root.exists(f)) << f;
}

TEST(Storage, FreshCardGetsFoldersAndLicencesOnce) {
    StubbedRoot root;
    const char* sources[] = {"mame/COPYING",      "fceux/COPYING",     "bsnes/LICENSE",
                             "gamebatte/COPYING", "picodrive/COPYING", "gPsp/COPYING.DOC",
                             "sms/license",       "temper/COPYING",    "pcsx_rearmed/COPYING"};
    // Each text names its own source, so the rows below prove which licence went to which folder.
    // mame's goes to two of them, ARCADE and NEOGEO.
    for (const char* s : sources)
        root.write(std::string("/usr/quorin/res/licenses/") + s, std::string("text of ") + s);
    EXPECT_EQ(0, setupSDCard());
    for (const char* f : {"/mnt/SDCARD/Apps", "/mnt/SDCARD/Roms", "/mnt/SDCARD/Imgs",
                          "/mnt/SDCARD/Imgs/ARCADE", "/mnt/SDCARD/Imgs/PS"})
        EXPECT_TRUE(root.exists(f)) << f;
    struct Row {
        const char* file;
        const char* text;
    } rows[] = {
        {"/mnt/SDCARD/Roms/ARCADE/COPYING", "text of mame/COPYING"},
        {"/mnt/SDCARD/Roms/NEOGEO/COPYING", "text of mame/COPYING"},
        {"/mnt/SDCARD/Roms/SFC/LICENSE", "text of bsnes/LICENSE"},
        {"/mnt/SDCARD/Roms/GBA/COPYING.DOC", "text of gPsp/COPYING.DOC"},
        {"/mnt/SDCARD/Roms/MS/license", "text of sms/license"},
        {"/mnt/SDCARD/Roms/PS/COPYING", "text of pcsx_rearmed/COPYING"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.text, root.read(r.file)) << r.file;
    root.write("/mnt/SDCARD/Roms/FC/COPYING", "edited");
    // Running the set-up on a finished card still returns 0 and leaves existing files alone.
    EXPECT_EQ(0, setupSDCard());
    EXPECT_EQ("edited", root.read("/mnt/SDCARD/Roms/FC/COPYING")) << "copied only when missing";
}

TEST(Storage, SystemCardIsLeftAsItIs) {
    StubbedRoot root;
    root.makeSystemCard();
    // -1 here means that the card was left alone: no ROM folders are created on a card that holds
    // the system.
    EXPECT_EQ(-1, setupSDCard());
    EXPECT_FALSE(root.exists("/mnt/SDCARD/Roms"));
}

// The size is the third field, in KiB, of the first row after the header; later rows are ignored.
// Fields may be separated by tabs or spaces. A missing, non-numeric or overflowing size gives 0,
// the same as no swap, while 8589934592 (2 to the power 33) must survive, so 32 bits aren't
// enough. 131068 is 128 MiB less one 4 KiB page.
TEST(Storage, SwapSizeOfTheFirstArea) {
    TempRoot root;
    EXPECT_EQ(0, getSwapSize()) << "no /proc/swaps";
    // Makes a name of 212 characters, to show that a long first field doesn't cut off the size
    // behind it.
    const std::string longName = "/mnt/SDCARD/" + std::string(200, 'n');
    struct Row {
        std::string text;
        int64_t kib;
    } rows[] = {
        {kSwapsHeader, 0},
        {"", 0},
        {std::string(kSwapsHeader) + "/mnt/SDCARD/cachefile\tfile\t\t131068\t\t0\t\t-2\n", 131068},
        {std::string(kSwapsHeader) + "/dev/zram0 partition 65532 12 100\n/x file 9 0 -3\n", 65532},
        {std::string(kSwapsHeader) + "/dev/zram0 partition lots 0 0\n", 0},
        {std::string(kSwapsHeader) + "/dev/zram0\n", 0},
        {std::string(kSwapsHeader) + longName + " file 131068 0 -2\n", 131068},
        {std::string(kSwapsHeader) + "/dev/sda2 partition 8589934592 0 -2\n", 8589934592LL},
        {std::string(kSwapsHeader) + "/dev/sda2 partition 99999999999999999999 0 -2\n", 0},
    };
    for (const Row& r : rows) {
        root.write(kSwaps, r.text);
        EXPECT_EQ(r.kib, getSwapSize()) << r.text;
    }
}

// Takes the place of the real space query, so the swap tests don't depend on the disk they run on.
// Returning 0 reports success.
int plentyOfRoom(const std::string&, FileSystemSpace* out) {
    out->total = 8ull << 30;
    out->free = 4ull << 30;
    return 0;
}

// 128 MiB is 134217728 bytes, precisely the size of the swap file: the lower limit at which it may
// still be made.
int exactlyEnough(const std::string&, FileSystemSpace* out) {
    out->total = 8ull << 30;
    out->free = 128ull << 20;
    return 0;
}

// One MiB below the limit, so the file must be refused although it almost fits.
int almostFull(const std::string&, FileSystemSpace* out) {
    out->total = 8ull << 30;
    out->free = 127ull << 20;
    return 0;
}

TEST(Storage, SwapFileIsMadeWholeOrNotAtAll) {
    StubbedRoot root;
    setSpaceProbe(plentyOfRoom);
    const std::string file = root.at("/mnt/SDCARD/cachefile");

    // Right already: only enabled again.
    sh("truncate -s 134217728 '" + file + "'");
    // The size alone marks the file as complete: at 134217728 bytes it is enabled without dd being
    // run again.
    EXPECT_EQ(0, setupSwapFile());
    EXPECT_FALSE(contains(root.stubLog(), "dd ")) << root.stubLog();
    EXPECT_TRUE(contains(root.stubLog(), "swapon " + file + "\n"));

    // Any other size is made anew.
    root.remove("/stubs.log");
    // With the log and the swap table both cleared, the commands and the swap size checked below
    // can only come from this second run.
    root.write(kSwaps, kSwapsHeader);
    sh("truncate -s 1000 '" + file + "'");
    EXPECT_EQ(0, setupSwapFile());
    EXPECT_EQ(134217728, fileSize(file));
    // Swap holds copies of program memory, so only the owner may read or write the file.
    EXPECT_EQ(0600, fileMode(file));
    std::string log = root.stubLog();
    EXPECT_TRUE(
        contains(log, "dd if=" + root.at("/dev/zero") + " of=" + file + " bs=1M count=128\n"));
    EXPECT_TRUE(contains(log, "mkswap " + file + "\n"));
    EXPECT_TRUE(contains(log, "swapon " + file + "\n"));
    EXPECT_EQ(131072, getSwapSize());

    // Cut short: removed, never enabled.
    root.remove("/stubs.log");
    root.write(kSwaps, kSwapsHeader);
    // The complete file from the step before would only be enabled again, so it has to go before
    // dd gets a chance to fail.
    root.remove("/mnt/SDCARD/cachefile");
    setenv("DD_STUB_FAIL", "1", 1);
    EXPECT_EQ(-1, setupSwapFile());
    unsetenv("DD_STUB_FAIL");
    EXPECT_FALSE(root.exists("/mnt/SDCARD/cachefile"));
    EXPECT_FALSE(contains(root.stubLog(), "swapon"));
    EXPECT_EQ(0, getSwapSize());

    // Too little room: nothing is made and the log says why.
    root.remove("/stubs.log");
    setSpaceProbe(almostFull);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, setupSwapFile());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contains(out, "no room for swap file: 127 MiB free, 128 MiB needed")) << out;
    // No log at all means that the room is checked before the first command, so there is no
    // partial file to clean up.
    EXPECT_FALSE(root.exists("/stubs.log"));
    EXPECT_FALSE(root.exists("/mnt/SDCARD/cachefile"));

    // Exactly the size of the file free: room enough.
    setSpaceProbe(exactlyEnough);
    EXPECT_EQ(0, setupSwapFile());
    EXPECT_EQ(134217728, fileSize(file));
}

TEST(Storage, GamelistChecksum) {
    StubbedRoot root;
    root.write("/mnt/SDCARD/gamelist.xml", "<gameList/>\n");
    // The sum file is made by the real sha256sum, so it has the layout the launcher has to read:
    // the sum followed by the file's name.
    sh("sha256sum '" + root.at("/mnt/SDCARD/gamelist.xml") + "' > '" + root.at("/mnt/sum") + "'");
    // The check keeps its scratch file in /tmp, which a new root doesn't have.
    root.mkdir("/tmp");
    EXPECT_EQ(1, checkGameListSha256("/mnt/SDCARD/gamelist.xml", "/mnt/sum"));
    root.write("/mnt/SDCARD/gamelist.xml", "<gameList>changed</gameList>\n");
    EXPECT_EQ(0, checkGameListSha256("/mnt/SDCARD/gamelist.xml", "/mnt/sum"));
    // Without a stored sum the list counts as changed, so the answer is 0 and not an error of its
    // own.
    EXPECT_EQ(0, checkGameListSha256("/mnt/SDCARD/gamelist.xml", "/mnt/absent"));
}

// On the console the root is unset, so a relative path stays as it is; a leading dash must still
// not reach a command as an option.
TEST(Storage, PathsBeginningWithADashAreNoOptions) {
    TempRoot folder;
    const std::string scratch = "/tmp/.gamelist_sha256";
    // With the root unset the scratch file lands in the machine's real /tmp. Remembering whether
    // it was already there lets the test delete only a file it caused itself.
    bool hadScratch = access(scratch.c_str(), F_OK) == 0;
    // The results are kept in variables and checked after the block, when the working folder, the
    // root and /tmp have been put back.
    int same = 0, changed = 0;
    {
        WorkingFolder here(folder.path());
        unsetenv("LAUNCHER_ROOT");
        folder.write("/-gamelist.xml", "<gameList/>\n");
        // The test's own command needs the "./", or sha256sum would take the name for an option.
        // The launcher is given the bare name on purpose.
        ASSERT_EQ(0, sh("sha256sum ./-gamelist.xml > ./-sum"));
        same = checkGameListSha256("-gamelist.xml", "-sum");
        folder.write("/-gamelist.xml", "<gameList>changed</gameList>\n");
        changed = checkGameListSha256("-gamelist.xml", "-sum");
        setenv("LAUNCHER_ROOT", folder.path().c_str(), 1);
    }
    if (!hadScratch) unlink(scratch.c_str());
    EXPECT_EQ(1, same);
    EXPECT_EQ(0, changed);
}

TEST(StartupSwap, CheckMakesAndEnablesTheSwapFile) {
    StubbedRoot root;
    setSpaceProbe(plentyOfRoom);
    // The swap table holds only its header, so the check finds no active swap and goes on to make
    // the file.
    checkSwapAtStartup();
    EXPECT_EQ(kSwapFileBytes, fileSize(root.at("/mnt/SDCARD/cachefile")));
    EXPECT_TRUE(contains(root.stubLog(), "swapon " + root.at("/mnt/SDCARD/cachefile") + "\n"));
    EXPECT_EQ(131072, getSwapSize());

    // Swap already active: nothing runs.
    root.remove("/stubs.log");
    // The swapon before has entered the file in the swap table, so this call sees a size other
    // than 0 and stops there.
    checkSwapAtStartup();
    EXPECT_FALSE(root.exists("/stubs.log"));
}

// Lies outside the test because the frame hook is a lambda without captures. Being atomic, it
// counts correctly whichever thread calls the hook.
std::atomic<int> loadingFrames{0};

TEST(StartupSwap, SwapFileIsMadeBehindTheLoadingScreen) {
    ensureSdl();
    StubbedRoot root;
    setSpaceProbe(plentyOfRoom);
    // A dd that takes a moment, so that the loading screen has frames to show meanwhile.
    root.write("/slow/dd",
               "#!/bin/sh\nsleep 0.3\nexec " LAUNCHER_SOURCE_DIR "/scripts/stubs/dd \"$@\"\n");
    chmod(root.at("/slow/dd").c_str(), 0755);
    // The slow dd has to come before the stubs on PATH. It calls the stub by its absolute path,
    // since the bare name would find the slow script again and never end. StubbedRoot's destructor
    // drops this addition too, as it restores the PATH it saved.
    setenv("PATH", (root.at("/slow") + ":" + getenv("PATH")).c_str(), 1);
    writeImage(root.at("/usr/quorin/res/skin/progress-dot.png"), 10, 10, 255, 255, 255);
    // Start-up hasn't run here, so the test supplies the background itself. It owns the surface
    // and must both free it and clear the pointer, or later tests would find a surface that is
    // gone.
    skinBackground = SDL_CreateRGBSurface(0, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    loadingFrames = 0;
    setBusyFrameHook([](int) { loadingFrames++; });
    checkSwapAtStartup();
    setBusyFrameHook(nullptr);
    SDL_FreeSurface(skinBackground);
    skinBackground = nullptr;
    EXPECT_EQ(kSwapFileBytes, fileSize(root.at("/mnt/SDCARD/cachefile")));
    EXPECT_GT(loadingFrames.load(), 0) << "nothing was shown while the swap file was made";
    // The progress state is shared, so a count left above 0 would make the launcher look busy
    // after the job has ended.
    EXPECT_EQ(0, scanProgress.busy.load());
}

// The job's result has three values: 1 when the swap file was set up, 0 when there was nothing to
// do, and -1 when it failed, whether for lack of room or because dd broke off.
TEST(StartupSwap, JobReportsWhatItDid) {
    StubbedRoot root;
    setSpaceProbe(plentyOfRoom);
    EXPECT_EQ(1, createSwapFileJob(nullptr));

    // The file from the first run must go, because a file of the right size would be enabled
    // without needing any room.
    root.remove("/mnt/SDCARD/cachefile");
    root.write(kSwaps, kSwapsHeader);
    setSpaceProbe(almostFull);
    EXPECT_EQ(-1, createSwapFileJob(nullptr));
    EXPECT_FALSE(root.exists("/mnt/SDCARD/cachefile"));

    setSpaceProbe(plentyOfRoom);
    setenv("DD_STUB_FAIL", "1", 1);
    EXPECT_EQ(-1, createSwapFileJob(nullptr));
    unsetenv("DD_STUB_FAIL");

    // The folder /mnt/SDCARD still exists; only its row in the mount table is gone. Without that
    // row neither the job nor the start-up check may create a file there, as it would land on the
    // root file system.
    root.write("/proc/mounts", "/dev/root / ext4 rw 0 0\n");
    root.remove("/stubs.log");
    EXPECT_EQ(0, createSwapFileJob(nullptr)) << "no card, nothing to do";
    checkSwapAtStartup();
    EXPECT_FALSE(root.exists("/mnt/SDCARD/cachefile"));
    EXPECT_FALSE(root.exists("/stubs.log"));
}

}  // namespace
