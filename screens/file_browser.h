// The file browser behind the FILE entry: one folder of the card at a time, the listings of
// recently visited folders kept in a cache, games started by their extension and update packages
// recognised by their content.
#pragma once
#include <SDL/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/action.h"
#include "ui/list_menu.h"
#include "ui/text_menu.h"


// Whether a regular file is listed: nonzero to show it. name is the entry name, fullPath the
// path it was found under.
using FileFilter = int (*)(const char* name, const char* fullPath);

enum FileKind {
    FILE_KIND_FILE = 101,
    FILE_KIND_FOLDER = 102,
};

// The action behind every browser row.
class FileAction : public Action {
  public:
    // up marks the ".." row of a listing, whatever the name of the folder it sits in.
    FileAction(const std::string& path, int kind, bool up = false);
    // Starts a game, offers an update package, or asks the browser to change folder.
    int dowork(const std::string& name) override;

    std::string path;  // folder path, '/', entry name
    int kind;
    bool up;
};

using FileRows = std::vector<std::unique_ptr<ListItem>>;

// One cached folder listing; the rows sit behind a pointer so that the browser's borrowed view
// survives the listing moving within the cache.
struct DirListing {
    std::string path;
    std::unique_ptr<FileRows> items;
};

// Lists folder into items (sorted by name in byte order): sub-folders, ".." when allowDotDot is
// set, and the regular files that filter accepts; at most limit rows. Returns the rows added.
int loaddir(FileRows& items, const std::string& folder, FileFilter filter, int limit,
            bool allowDotDot);

class DirCache {
  public:
    static constexpr int kListingLimit = 20000;
    static constexpr size_t kMaxCachedRows = 40000;

    explicit DirCache(FileFilter filter) : filter(filter) {}
    // Each returns the rows of the listing now on screen (borrowed).
    FileRows* openRoot(const std::string& root);
    FileRows* childdir(const std::string& path);
    FileRows* parentdir();

    size_t totalItems() const;
    size_t listingCount() const { return cache.size(); }
    const std::vector<std::string>& paths() const { return pathStack; }
    // The cached folders, most recently used first.
    std::vector<std::string> cachedPaths() const;

  private:
    FileRows* findCached(const std::string& path);
    // Drops least recently used listings, never the front one, while the rows exceed the cap.
    void evict();
    void clearAll();
    FileRows* loadFront(const std::string& path, bool allowDotDot);

    std::vector<std::string> pathStack;  // the root first, the folder shown last
    std::vector<DirListing> cache;       // most recently used first
    FileFilter filter;
};

class FileBrowserMenu : public ListMenu {
  public:
    explicit FileBrowserMenu(const std::string& root);
    ~FileBrowserMenu() override;

    int handleKey() override;
    // The key handling of handleKey for one code already read.
    int handleCode(int code);
    int dowork() override;
    void* getItem(int index) override;
    void draw(SDL_Surface* surface) override;
    int count() override;

    SDL_Surface* iconOf(ListItem* item) const;
    const DirCache& dirCache() const { return cache; }
    const std::string& pendingFolder() const { return mPendingFolder; }

  private:
    void changeFolder();

    DirCache cache;
    FileRows* listing = nullptr;
    std::vector<SDL_Surface*> kindIcons;  // [0] file, [1] folder
    SDL_Surface* defaultIcon = nullptr;
    SDL_Surface* selectionBg = nullptr;
    bool shadowSelected = true;
    // The folder the last chosen folder row asked for, until its change event arrives; the event
    // itself carries nothing that the cache could free.
    std::string mPendingFolder;
    bool mPendingUp = false;
    bool mHavePending = false;
};

int fileBrowserFilter(const char* name, const char* fullPath);
// 1 when path is a ZIP archive holding an entry named "updater", 0 when it is an archive
// without one (logged with name), -1 when it is no archive.
int checkUpdatePackage(const char* path, const char* name);
// The job of the update confirmation: leaves the package path in "/tmp/.try_upgrade_file".
// 3 (quit) once the file is written; on a failed write a notice is queued and the result is 4.
int writeUpgradeFile(const char* path);
