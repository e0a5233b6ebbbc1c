// The favourites file: one JSON object a line naming a game or an app, read into entries,
// appended to, rewritten through the safe writer, and the set behind the favourite marks of rows.
#pragma once
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// The console path of the favourites file; favouritesPath() is the rooted one.
extern const char* const kFavouritesFile;
std::string favouritesPath();

constexpr int kAppFavouriteType = 3;

struct Favourite {
    std::string label;
    std::string launch;   // app launch path; emulator launch script (empty for built-in systems)
    std::string rompath;  // empty for apps
    std::string imgpath;
    int type = 0;        // 3 app, 5..14 built-in system, 24 custom emulator
    bool valid = false;  // the line is an object with a string "label" and a string "launch"
    std::string line;    // the line as read, without its line feed
};

enum class FavouritesRead {
    Ok,       // read (possibly empty)
    Missing,  // no file: no favourites
    Failed,   // there but unreadable or too large: callers must not write over it
};

// Parses the file's lines, every byte of the file read (a NUL byte ends a line as a line feed
// does); lines that are not JSON objects are left out. A line without a numeric "type" takes the
// type of the line before (0 before the first).
FavouritesRead readFavourites(const std::string& path, std::vector<Favourite>& out);

// Two favourites are the same game or app when their identities are equal: the launch type, the
// launch path and the ROM path together (a shown name is not unique across systems).
std::string favouriteIdentity(int type, const std::string& launch, const std::string& rompath);
inline std::string favouriteIdentity(const Favourite& f) {
    return favouriteIdentity(f.type, f.launch, f.rompath);
}

// The line an addition appends: "label", "launch", "type", then for games "rompath", "imgpath".
std::string appendedFavouriteLine(const Favourite& f);
// The line a rewrite writes: "label", "launch", for games "rompath", "imgpath", then "type".
std::string rewrittenFavouriteLine(const Favourite& f);

// One addition to the file, in two steps so that what the line will hold can be worked out
// between them: open() takes in the file as it is (false, a log line, when it is there but
// cannot be read or has no write permission), add() replaces it with the line appended.
class FavouritesAppend {
  public:
    bool open(const std::string& path);
    bool add(const std::string& line);

  private:
    std::string mPath;
    std::string mText;
    bool mOpen = false;
};

// Appends one line. Refuses (false, a log line, the file untouched) when the file is there but
// cannot be read or has no write permission.
bool appendFavouriteLine(const std::string& path, const std::string& line);
// Replaces the file by these lines (each without its line feed); false when nothing was written.
// A file without write permission is left as it is.
bool writeFavouriteLines(const std::string& path, const std::vector<std::string>& lines);
// Removes the file; true when it is gone.
bool removeFavouritesFile(const std::string& path);

// What the rows of every list are marked by: the ROM paths of game lines and the labels of app
// lines.
class FavouriteMarks {
  public:
    void add(const Favourite& f);
    bool hasRom(const std::string& rompath) const { return roms.count(rompath) != 0; }
    bool hasApp(const std::string& label) const { return apps.count(label) != 0; }
    size_t size() const { return roms.size() + apps.size(); }

  private:
    std::unordered_set<std::string> roms;
    std::unordered_set<std::string> apps;
};

// The marks of the file as it is now: read once and kept until the file changes (its size, time
// or inode, or a write through this module). Safe from any thread.
std::shared_ptr<const FavouriteMarks> favouriteMarks(const std::string& path);
// Whether a game's ROM path is a favourite in the favourites file.
bool isFavouriteRom(const std::string& rompath);
bool isFavouriteApp(const std::string& label);
