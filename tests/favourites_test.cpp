/*
 * Checks how favourites are written as one JSON object per line, read back, appended, rewritten
 * and looked up through marks. Tests build entries with game and app, turn them into lines and
 * compare the file in a temporary root byte for byte. A write is expected to replace the file as a
 * whole or to fail and leave it alone. Marks are checked against the current file, so they must
 * follow changes made through the module and outside it.
 */
#include "library/favourites.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Builds a game as the reader would deliver it, valid flag included. The launch string is empty
// unless a test needs an entry with its own emulator.
Favourite game(const std::string& label, const std::string& rompath, int type = 7,
               const std::string& launch = "") {
    Favourite f;
    f.label = label;
    f.launch = launch;
    f.rompath = rompath;
    f.imgpath = "/mnt/SDCARD/Imgs/FC/" + label + ".png";
    f.type = type;
    f.valid = true;
    return f;
}

Favourite app(const std::string& label, const std::string& launch) {
    Favourite f;
    f.label = label;
    f.launch = launch;
    f.type = kAppFavouriteType;
    f.valid = true;
    return f;
}

class FavouritesTest : public ::testing::Test {
  protected:
    // The favourites file lives in this folder, which has to exist before anything can be written
    // there.
    void SetUp() override { root.mkdir("/mnt/SDCARD/Roms"); }
    std::string path() const { return favouritesPath(); }
    TempRoot root;
};

// Appending and rewriting use different key orders for a game: type comes before rompath in an
// appended line and last in a rewritten one. An app has no rompath or imgpath in its line, so both
// forms are the same.
TEST_F(FavouritesTest, LinesKeepTheirKeyOrders) {
    Favourite g = game("Contra", "/mnt/SDCARD/Roms/FC/Contra.nes");
    EXPECT_EQ(
        "{\"label\":\"Contra\",\"launch\":\"\",\"type\":7,\"rompath\":\"/mnt/SDCARD/Roms/FC/"
        "Contra.nes\",\"imgpath\":\"/mnt/SDCARD/Imgs/FC/Contra.png\"}",
        appendedFavouriteLine(g));
    EXPECT_EQ(
        "{\"label\":\"Contra\",\"launch\":\"\",\"rompath\":\"/mnt/SDCARD/Roms/FC/Contra.nes\","
        "\"imgpath\":\"/mnt/SDCARD/Imgs/FC/Contra.png\",\"type\":7}",
        rewrittenFavouriteLine(g));
    Favourite a = app("Notes", "/mnt/SDCARD/Apps/notes/launch.sh");
    EXPECT_EQ("{\"label\":\"Notes\",\"launch\":\"/mnt/SDCARD/Apps/notes/launch.sh\",\"type\":3}",
              appendedFavouriteLine(a));
    EXPECT_EQ("{\"label\":\"Notes\",\"launch\":\"/mnt/SDCARD/Apps/notes/launch.sh\",\"type\":3}",
              rewrittenFavouriteLine(a));
}

// Of the eight lines, the plain text, the blank one and the cut last one give no entry. A line
// that parses but lacks its label or launch stays in the list as invalid, so five entries remain.
TEST_F(FavouritesTest, ReadingToleratesBadLinesAndCarriesTheType) {
    root.write(kFavouritesFile,
               "{\"label\":\"A\",\"launch\":\"\",\"type\":8,\"rompath\":\"/r/a.sfc\"}\n"
               "not json at all\n"
               "\n"
               "{\"label\":\"B\",\"launch\":\"\",\"rompath\":\"/r/b.sfc\"}\n"
               "{\"launch\":\"\",\"type\":9}\n"
               "{\"LABEL\":\"C\",\"Launch\":\"\",\"rompath\":\"/r/c.gb\"}\n"
               "{\"label\":\"D\",\"rompath\":\"/r/d.gb\"}\n"
               "{\"label\":\"half");
    std::vector<Favourite> list;
    ASSERT_EQ(FavouritesRead::Ok, readFavourites(path(), list));
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ("A", list[0].label);
    EXPECT_EQ(8, list[0].type);
    EXPECT_EQ(8, list[1].type) << "a line without a type keeps the type before it";
    EXPECT_TRUE(list[1].valid);
    EXPECT_FALSE(list[2].valid) << "no label";
    // The type is carried on even from an invalid line: this one sets 9, and C after it, which has
    // no type, gets 9 and not the 8 from before.
    EXPECT_EQ(9, list[2].type);
    EXPECT_EQ("C", list[3].label) << "keys are found without regard to case";
    EXPECT_EQ(9, list[3].type);
    EXPECT_EQ("", list[3].imgpath);
    EXPECT_FALSE(list[4].valid) << "no launch";
}

// Three outcomes are told apart: no file is Missing, an empty file is Ok with no entries, and a
// file that cannot be read or is too big is Failed. After Failed, an append is refused as well, so
// contents that could not be read are never replaced.
TEST_F(FavouritesTest, MissingEmptyUnreadableAndOversizedFiles) {
    std::vector<Favourite> list;
    EXPECT_EQ(FavouritesRead::Missing, readFavourites(path(), list));
    root.write(kFavouritesFile, "");
    EXPECT_EQ(FavouritesRead::Ok, readFavourites(path(), list));
    EXPECT_TRUE(list.empty());

    root.remove(kFavouritesFile);
    root.mkdir(kFavouritesFile);  // something that cannot be read as a file
    EXPECT_EQ(FavouritesRead::Failed, readFavourites(path(), list));
    EXPECT_FALSE(appendFavouriteLine(path(), appendedFavouriteLine(game("X", "/r/x.nes"))));

    root.remove(kFavouritesFile);
    // 4u << 20 is 4194304 bytes. Whole lines are added until the size passes that, so the file is
    // well formed and fails for its length alone.
    std::string big;
    while (big.size() <= (4u << 20)) big += appendedFavouriteLine(game("Big", "/r/big.nes")) + "\n";
    root.write(kFavouritesFile, big);
    EXPECT_EQ(FavouritesRead::Failed, readFavourites(path(), list));
    EXPECT_FALSE(appendFavouriteLine(path(), appendedFavouriteLine(game("X", "/r/x.nes"))));
    // The refused append must leave the big file exactly as it was.
    EXPECT_EQ(big, root.read(kFavouritesFile));
}

TEST_F(FavouritesTest, AppendKeepsEveryLineAndMendsACutLastLine) {
    std::string first = appendedFavouriteLine(game("Contra", "/r/contra.nes"));
    ASSERT_TRUE(appendFavouriteLine(path(), first));
    ASSERT_TRUE(appendFavouriteLine(path(), first));
    EXPECT_EQ(first + "\n" + first + "\n", root.read(kFavouritesFile))
        << "an addition does not look for an earlier line";
    // The last line has no newline, as after an interrupted write. The append has to end it first,
    // or the new entry would be glued to the cut one and both would be lost to the reader.
    root.write(kFavouritesFile, first + "\n{\"label\":\"cut");
    std::string second = appendedFavouriteLine(app("Notes", "/a/n.sh"));
    ASSERT_TRUE(appendFavouriteLine(path(), second));
    EXPECT_EQ(first + "\n{\"label\":\"cut\n" + second + "\n", root.read(kFavouritesFile));
    // The folder must hold the favourites file and nothing else, so a helper file used during the
    // write has to be gone.
    EXPECT_EQ(std::vector<std::string>{"favourite2.json"},
              folderEntries(root.at("/mnt/SDCARD/Roms")))
        << "no temporary left";
    // NUL bytes end no text: what follows them is kept, byte for byte, and still read.
    const std::string nul(1, '\0');
    // The text ends in a NUL and not in a newline, so the append has to add a newline before its
    // own line, as with a cut line.
    const std::string holed = first + "\n" + nul + nul + second + "\n" + nul;
    root.write(kFavouritesFile, holed);
    ASSERT_TRUE(appendFavouriteLine(path(), first));
    EXPECT_EQ(holed + "\n" + first + "\n", root.read(kFavouritesFile));
    std::vector<Favourite> list;
    ASSERT_EQ(FavouritesRead::Ok, readFavourites(path(), list));
    // The NULs before the second line do not hide it, and the one left on a line of its own gives
    // no entry: Contra, Notes, Contra.
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("Notes", list[1].label);
}

// What was there is replaced, never overwritten in place: a reader that opened the old file
// (or a power cut half-way) never sees a half-written one.
TEST_F(FavouritesTest, WritesReplaceTheFileInsteadOfOverwritingIt) {
    const std::string first = appendedFavouriteLine(game("Contra", "/r/contra.nes"));
    const std::string second = appendedFavouriteLine(game("Tetris", "/r/tetris.gb"));
    struct Case {
        bool append;  // else a rewrite
        std::string after;
    };
    for (const Case& c : {Case{true, first + "\n" + second + "\n"}, Case{false, second + "\n"}}) {
        const char* name = c.append ? "append" : "rewrite";
        root.write(kFavouritesFile, first + "\n");
        // Opened before the write, this descriptor stays with the old file even when another one
        // takes over its name. Overwriting in place would show in the pread below.
        int old = open(path().c_str(), O_RDONLY);
        ASSERT_GE(old, 0);
        EXPECT_TRUE(c.append ? appendFavouriteLine(path(), second)
                             : writeFavouriteLines(path(), {second}))
            << name;
        char buf[512] = {};
        ssize_t n = pread(old, buf, sizeof buf - 1, 0);
        close(old);
        // A failed pread gives -1, which must not reach the string constructor as a huge length;
        // it then compares as empty and fails the check.
        EXPECT_EQ(first + "\n", std::string(buf, n > 0 ? (size_t)n : 0)) << name;
        EXPECT_EQ(c.after, root.read(kFavouritesFile)) << name;
        EXPECT_EQ(std::vector<std::string>{"favourite2.json"},
                  folderEntries(root.at("/mnt/SDCARD/Roms")))
            << name << ": no temporary left";
    }
}

TEST_F(FavouritesTest, ReadOnlyFileReadsButIsNeverWritten) {
    std::string line = appendedFavouriteLine(game("Contra", "/r/contra.nes"));
    root.write(kFavouritesFile, line + "\n" + line + "\n");
    // Replacing a file by renaming another over it needs rights on the folder, not on the file, so
    // the file's mode would not stop such a write by itself. Both kinds of write must still be
    // refused here.
    ASSERT_EQ(0, chmod(path().c_str(), 0444));
    std::vector<Favourite> list;
    ASSERT_EQ(FavouritesRead::Ok, readFavourites(path(), list));
    EXPECT_EQ(2u, list.size());
    EXPECT_FALSE(appendFavouriteLine(path(), line));
    // An empty list would clear the file, so this is the call with the most to lose.
    EXPECT_FALSE(writeFavouriteLines(path(), {}));
    EXPECT_EQ(line + "\n" + line + "\n", root.read(kFavouritesFile));
    EXPECT_TRUE(favouriteMarks(path())->hasRom("/r/contra.nes"));
}

TEST_F(FavouritesTest, MarksFindQuotedPathsAndFollowTheFile) {
    // Quotes and backslashes are escaped in the file, so searching its raw text for the path would
    // miss it. The marks must hold the decoded path.
    const std::string odd = "/mnt/SDCARD/Roms/FC/say \"hi\" \\ back.nes";
    ASSERT_TRUE(appendFavouriteLine(path(), appendedFavouriteLine(game("Odd", odd))));
    EXPECT_NE(std::string::npos, root.read(kFavouritesFile).find("say \\\"hi\\\" \\\\ back"))
        << "the file holds the path escaped";
    auto marks = favouriteMarks(path());
    EXPECT_TRUE(marks->hasRom(odd));
    // The path up to the first quote is no match; a path has to agree as a whole.
    EXPECT_FALSE(marks->hasRom("/mnt/SDCARD/Roms/FC/say"));
    EXPECT_FALSE(marks->hasApp("Odd")) << "a game's label is no app mark";
    // The first marks are still held here, so an equal address means the same object and not
    // memory used again.
    EXPECT_EQ(marks.get(), favouriteMarks(path()).get()) << "an unchanged file is not read again";

    ASSERT_TRUE(appendFavouriteLine(path(), appendedFavouriteLine(app("Notes", "/a/n.sh"))));
    marks = favouriteMarks(path());
    EXPECT_TRUE(marks->hasApp("Notes"));
    EXPECT_TRUE(marks->hasRom(odd));

    // A change made behind the module's back (same second, other size) is seen too.
    root.write(kFavouritesFile, appendedFavouriteLine(game("B", "/r/b.nes")) + "\n");
    marks = favouriteMarks(path());
    EXPECT_TRUE(marks->hasRom("/r/b.nes"));
    EXPECT_FALSE(marks->hasRom(odd));

    ASSERT_TRUE(removeFavouritesFile(path()));
    // With the file gone the marks are empty, not those of the last read, and a second removal
    // reports false.
    EXPECT_EQ(0u, favouriteMarks(path())->size());
    EXPECT_FALSE(removeFavouritesFile(path()));
}

// Label and picture are not part of the identity, so a renamed game is still the same one. A
// difference in type and launch with the same path, or in the path with the same type, makes
// another game.
TEST_F(FavouritesTest, IdentityTellsApartGamesThatShareAName) {
    Favourite fc = game("Contra", "/r/FC/contra.zip", 7);
    // Same label and path as fc, but with another type and its own launch script.
    Favourite emu = game("Contra", "/r/FC/contra.zip", 24, "/mnt/SDCARD/Emus/fc2/launch.sh");
    Favourite other = game("Contra", "/r/MD/contra.zip", 10);
    EXPECT_NE(favouriteIdentity(fc), favouriteIdentity(emu));
    EXPECT_NE(favouriteIdentity(fc), favouriteIdentity(other));
    EXPECT_NE(favouriteIdentity(fc), favouriteIdentity(game("Contra", "/r/FC/contra (j).zip", 7)))
        << "two games of one system";
    Favourite renamed = fc;
    renamed.label = "Contra (J)";
    renamed.imgpath = "";
    EXPECT_EQ(favouriteIdentity(fc), favouriteIdentity(renamed));
}

}  // namespace
