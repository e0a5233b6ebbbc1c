/*
 * Lets the user walk the card's folders, start a game from its file or install an update package.
 * FileBrowserMenu shows one listing borrowed from DirCache, which reads folders through loaddir
 * and keeps recent ones for going back. Choosing a row runs its FileAction: a file is matched to
 * an update, a built-in system or a custom emulator, in that order. A folder is only noted as
 * pending, and the event_chdir that follows makes changeFolder swap the listing. The cache's front
 * listing must stay the one on screen, because eviction spares only that one.
 */
#include "screens/file_browser.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "library/catalogue.h"
#include "library/launch.h"
#include "library/systems.h"
#include "platform/root.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/storage.h"
#include "runtime/zip.h"
#include "screens/menu_factory.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/notice.h"
#include "ui/skin.h"
#include "ui/text_menu.h"
#include "ui/window.h"

namespace {

constexpr const char* kFileIcon = "skin/file-default-icon.png";
constexpr const char* kFolderIcon = "skin/file-folder-icon.png";
constexpr const char* kSelectionBg = "skin/list-selected-bg.png";
constexpr const char* kUpdateEntry = "updater";
constexpr int kRowHeight = 32;
constexpr int kRowsShown = 5;

bool startsWithNoCase(const char* s, const char* prefix) {
    return strncasecmp(s, prefix, strlen(prefix)) == 0;
}

// Tests only the start of the name, in any letter case. It is a cheap first sieve;
// checkUpdatePackage still has to look inside the archive.
bool isUpdatePackageName(const char* name) {
    return startsWithNoCase(name, "quorin_");
}

// "/games/a.zip" gives "a.zip"; a path without a slash comes back whole.
std::string entryNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives null for a null item, a row without an action, or an action of another class, so callers
// need just one test.
FileAction* fileActionOf(const ListItem* item) {
    return item ? dynamic_cast<FileAction*>(item->theaction) : nullptr;
}

constexpr int kLowSpaceMB = 500;
constexpr int kUpgradeTitleText = 56;     // "Upgrade"
constexpr int kUpgradeQuestionText = 57;  // "Update system?"
constexpr int kLowSpaceText = 58;         // "SD space low\n%dM left"
constexpr int kSaveFailText = 101;        // "save fail"
constexpr int kUpgradeExitStatus = 3;
constexpr const char* kUpgradeFile = "/tmp/.try_upgrade_file";

// An update package: the low-space notice, or the confirmation whose OK leaves the package for
// the process that started the launcher.
int offerUpdate(const std::string& path) {
    int freeMB = getSDCardFreeMB();
    // 499 MB free shows the notice and ends there; 500 MB goes on to the question.
    if (freeMB < kLowSpaceMB) {
        char text[256];
        // The text comes from a language file on the card: never a format of other conversions.
        snprintf(text, sizeof text, getLangFormat(kLowSpaceText), freeMB);
        showAndPushWindow(new NotifyWindow(text, nullptr, nullptr));
        return 0;
    }
    // The job holds its own copy of the path for as long as the dialog lives.
    auto job = [path](const char*) { return writeUpgradeFile(path.c_str()); };
    showAndPushWindow(new DialogWindow(kUpgradeTitleText, kUpgradeQuestionText,
                                       new GeneralAction(-1, job, nullptr)));
    return 0;
}

int startBuiltinGame(const std::string& name, const std::string& path, const std::string& base,
                     int type) {
    // A system without a picture folder gets an empty image path. Otherwise the picture has the
    // game's base name: "a.v2.gb" looks for "a.v2.png" in that folder.
    const char* imgDir = imgDirOfSystem(type);
    std::string image = imgDir ? rootedPath(imgDir) + "/" + base + ".png" : "";
    return launchRom(name, path, image, type);
}

int startCustomGame(const std::string& name, const EmuInfo& emu, const std::string& path,
                    const std::string& base) {
    return launchWithEmulatorScript(name, emu, path, emu.imgpath + "/" + base + ".png",
                                    WT_CUSTOM_EMULATOR);
}

}  // namespace

FileAction::FileAction(const std::string& path, int kind, bool up)
    : Action(-1), path(path), kind(kind), up(up) {}

int FileAction::dowork(const std::string&) {
    if (kind == FILE_KIND_FOLDER) {
        // The browser keeps the folder to open; the event only wakes it.
        if (!pushUserEvent(event_chdir)) printf("Failed to push SDL event\n");
        return 0;
    }
    if (kind != FILE_KIND_FILE) return 0;
    // Everything is decided by the entry's own name, never by the folders above it.
    const std::string name = entryNameOf(path);
    // The last dot counts, so "a.v2.gb" has the base "a.v2". A file without any dot, such as a
    // plain COPYING, can be listed but opens nothing and gives -1.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        printf("openfile_action no suffix %s\n", path.c_str());
        return -1;
    }
    // The package test comes before the system lookup, so a package is not started as a game whose
    // system takes the same suffix. Only 1 counts: an unreadable archive (-1) or one without the
    // entry (0) goes on to the lookups below.
    if (isUpdatePackageName(name.c_str()) && checkUpdatePackage(path.c_str(), name.c_str()) == 1)
        return offerUpdate(path);
    const std::string base = name.substr(0, dot);
    int type = systemTypeOfFile(name.c_str());
    if (type > 0) return startBuiltinGame(name, path, base, type);
    int emu = findCustomEmulator(name.c_str());
    // The index is checked against customEmulators before it is used. A file that nothing claims
    // ends with 0 and no launch.
    if (emu >= 0 && size_t(emu) < customEmulators.size())
        return startCustomGame(name, customEmulators[size_t(emu)], path, base);
    return 0;
}

// Appends the folder's rows to items and returns how many were added. The new rows are gathered
// and sorted apart, so rows already in items keep their place and do not count towards limit. A
// folder that cannot be opened adds nothing and gives 0.
int loaddir(FileRows& items, const std::string& folder, FileFilter filter, int limit,
            bool allowDotDot) {
    FileRows rows;
    DIR* dir = opendir(folder.c_str());
    if (dir) {
        std::string full = folder + "/";
        const size_t prefix = full.size();
        while (dirent* e = readdir(dir)) {
            const char* name = e->d_name;
            // One string serves all entries: it is cut back to the folder and its slash, then the
            // next name is added. With "/roms" the prefix is 6 characters long, so "/roms/a.gb"
            // shrinks to "/roms/" before the next entry.
            full.resize(prefix);
            full += name;
            // The entry's own type when the folder gives it; links and unknown types are
            // followed, relative to the open folder so that the path is not walked again.
            bool isDir = e->d_type == DT_DIR, isReg = e->d_type == DT_REG;
            if (!isDir && !isReg) {
                struct stat st;
                // A link whose target is missing fails here and is left out.
                if (fstatat(dirfd(dir), name, &st, 0) != 0) continue;
                isDir = S_ISDIR(st.st_mode);
                isReg = S_ISREG(st.st_mode);
            }
            int kind;
            bool up = false;
            if (isDir) {
                // "." and hidden folders never; ".." only below the root.
                if (name[0] == 0 || name[0] == '.') {
                    if (!allowDotDot || strcmp(name, "..") != 0) continue;
                    // The row's path will end in "/..", so this flag is what tells the browser to
                    // go back through its path stack instead of opening that path as a new folder.
                    up = true;
                }
                kind = FILE_KIND_FOLDER;
            } else if (isReg) {
                // Without a filter no file is listed, only folders. The filter may open the file,
                // hence the full path.
                if (!filter || !filter(name, full.c_str())) continue;
                kind = FILE_KIND_FILE;
            } else {
                continue;
            }
            // The cut is made in readdir order, before sorting.
            if (int(rows.size()) >= limit) break;
            rows.emplace_back(new ListItem(name, nullptr, new FileAction(full, kind, up), true));
        }
        closedir(dir);
    }
    // One sort at the end: inserting each row at its place would be quadratic in the folder.
    std::sort(rows.begin(), rows.end(),
              [](const std::unique_ptr<ListItem>& a, const std::unique_ptr<ListItem>& b) {
                  // Plain byte order: "B" comes before "a", and ".." before names that start with
                  // a digit or a letter.
                  return strcmp(a->name.c_str(), b->name.c_str()) < 0;
              });
    int added = int(rows.size());
    for (auto& r : rows) items.push_back(std::move(r));
    printf("loaddir %s %d\n", folder.c_str(), added);
    return added;
}

// Frees all cached listings, so pointers handed out earlier are dead after this call. The stack
// restarts with the root alone, and the root gets no ".." row.
FileRows* DirCache::openRoot(const std::string& root) {
    clearAll();
    pathStack.assign(1, root);
    return loadFront(root, false);
}

// The path goes on the stack whether or not its listing is cached, since parentdir relies on the
// stack alone to find the way back.
FileRows* DirCache::childdir(const std::string& path) {
    pathStack.push_back(path);
    // A cached folder is announced by findCached alone.
    if (FileRows* cached = findCached(path)) return cached;
    FileRows* items = loadFront(path, true);
    printf("childdir %s return %p\n", path.c_str(), (void*)items);
    return items;
}

FileRows* DirCache::parentdir() {
    // The root is never popped. From "/a/b" with the stack "/a", "/a/b", the top is dropped and
    // "/a" is shown; at "/a" itself the same listing is shown again.
    if (pathStack.size() > 1) pathStack.pop_back();
    if (pathStack.empty()) return nullptr;
    const std::string parent = pathStack.back();
    if (FileRows* cached = findCached(parent)) return cached;
    // The parent gets a ".." row only if something still lies below it on the stack, so a reloaded
    // root again has none.
    FileRows* items = loadFront(parent, pathStack.size() > 1);
    printf("parentdir %s return %p\n", parent.c_str(), (void*)items);
    return items;
}

FileRows* DirCache::findCached(const std::string& path) {
    auto it = std::find_if(cache.begin(), cache.end(),
                           [&](const DirListing& l) { return l.path == path; });
    if (it == cache.end()) return nullptr;
    // Moves the hit to the front and shifts those before it back by one: A, B, C becomes C, A, B
    // when C is found. The order is thus latest use first, which evict relies on. Only the owning
    // pointers move, so FileRows addresses held elsewhere stay valid.
    std::rotate(cache.begin(), it, it + 1);
    printf("found menu for %s\n", path.c_str());
    return cache.front().items.get();
}

FileRows* DirCache::loadFront(const std::string& path, bool allowDotDot) {
    // Room is made before the folder is read, while the listing on screen is still the front
    // one: the new listing itself is never weighed against the cap until the next load.
    evict();
    DirListing listing{path, std::make_unique<FileRows>()};
    loaddir(*listing.items, path, filter, kListingLimit, allowDotDot);
    cache.insert(cache.begin(), std::move(listing));
    return cache.front().items.get();
}

// Drops the least recently used listings from the back until the total is within kMaxCachedRows.
// The front one stays even if it is over the cap by itself, because the menu still points at it.
void DirCache::evict() {
    while (cache.size() > 1 && totalItems() > kMaxCachedRows) cache.pop_back();
}

size_t DirCache::totalItems() const {
    size_t n = 0;
    for (const DirListing& l : cache) n += l.items->size();
    return n;
}

std::vector<std::string> DirCache::cachedPaths() const {
    std::vector<std::string> out;
    for (const DirListing& l : cache) out.push_back(l.path);
    return out;
}

void DirCache::clearAll() {
    cache.clear();
}

FileBrowserMenu::FileBrowserMenu(const std::string& root)
    : ListMenu(LIST_MODE), cache(fileBrowserFilter) {
    defaultIcon = loadThemeImage(kFileIcon);
    // iconOf indexes this list by kind minus FILE_KIND_FILE, so the file icon has to be pushed
    // first.
    kindIcons.push_back(loadThemeImage(kFileIcon));
    kindIcons.push_back(loadThemeImage(kFolderIcon));
    selectionBg = loadThemeImage(kSelectionBg);
    // The menu only borrows the listing; the cache owns the rows and must outlive their use.
    listing = cache.openRoot(root);
    shadowSelected = true;
}

FileBrowserMenu::~FileBrowserMenu() {
    for (SDL_Surface* s : kindIcons)
        if (s) SDL_FreeSurface(s);
    if (defaultIcon) SDL_FreeSurface(defaultIcon);
    if (selectionBg) SDL_FreeSurface(selectionBg);
}

int FileBrowserMenu::count() {
    return listing ? int(listing->size()) : 0;
}

void* FileBrowserMenu::getItem(int index) {
    // In an empty folder count is 0, so every index gives null and dowork returns -1.
    if (index < 0 || index >= count()) return nullptr;
    return (*listing)[size_t(index)].get();
}

SDL_Surface* FileBrowserMenu::iconOf(ListItem* item) const {
    FileAction* a = fileActionOf(item);
    if (!a) return defaultIcon;
    // A kind outside the icon list falls back to the default icon.
    int i = a->kind - FILE_KIND_FILE;
    return i >= 0 && size_t(i) < kindIcons.size() ? kindIcons[size_t(i)] : defaultIcon;
}

int FileBrowserMenu::dowork() {
    ListItem* item = static_cast<ListItem*>(getItem(cur));
    if (!item || !item->theaction) return -1;
    // The choice is stored before the action runs, because the event that action pushes makes
    // changeFolder read it. The listing is therefore not replaced while one of its own rows is
    // still at work.
    if (FileAction* a = fileActionOf(item); a && a->kind == FILE_KIND_FOLDER) {
        mPendingFolder = a->path;
        mPendingUp = a->up;
        mHavePending = true;
    }
    int r = item->theaction->dowork(item->name);
    // Any negative result is folded into -1, the value handleCode also returns for keys that only
    // move the cursor.
    return r >= 0 ? r : -1;
}

int FileBrowserMenu::handleKey() {
    return handleCode(waitKeyEvent());
}

int FileBrowserMenu::handleCode(int code) {
    switch (code) {
        case key_a:
            printf("a\n");
            return dowork();
        case key_b:
            printf("b or c\n");
            return 1;
        case key_up:
            prev();
            return -1;
        case key_down:
            next();
            return -1;
        case key_nenu_key:
            return LIST_MENU;
        case event_chdir:
            changeFolder();
            return -1;
        default:
            return -1;
    }
}

void FileBrowserMenu::changeFolder() {
    // A second event for the same choice (A pressed twice) finds nothing pending.
    if (!mHavePending) return;
    mHavePending = false;
    printf("change dir %s\n", mPendingFolder.c_str());
    // Going up ignores mPendingFolder, which ends in "/..", and uses the cache's stack. That way
    // the parent is looked up under the path it was first opened with and can be found in the
    // cache.
    FileRows* rows = mPendingUp ? cache.parentdir() : cache.childdir(mPendingFolder);
    if (rows) listing = rows;
    // The old cursor and scroll window belong to another list, so the new one starts at its first
    // row.
    cur = 0;
    start = 0;
    end = kRowsShown - 1;
}

void FileBrowserMenu::draw(SDL_Surface* surface) {
    const int h = fontRegular ? TTF_FontHeight(fontRegular) : 0;
    const int n = count();
    // Both at 0 means that no window has been set yet, so it is opened to five rows, 0 to 4.
    if (start == 0 && end == 0) end = kRowsShown - 1;
    if (cur < start) {
        start = cur;
        end = start + kRowsShown - 1;
    }
    // The window scrolls just far enough to show the cursor: with rows 0 to 4 shown, moving to row
    // 5 makes it 1 to 5.
    if (cur > end) {
        end = cur;
        start = end - (kRowsShown - 1);
    }
    if (start < 0) start = 0;
    // Short lists end early: 3 rows give an end of 2. An empty one gives -1, so the loop below
    // does not run.
    if (end >= n - 1) end = n - 1;
    for (int i = start; i <= end; i++) {
        ListItem* item = static_cast<ListItem*>(getItem(i));
        if (!item) continue;
        const int y = mRect.y + kRowHeight * (i - start);
        SDL_Color colour = colorList;
        if (i == cur) {
            if (selectionBg) {
                SDL_Rect part = {0, 0, Uint16(mRect.w), Uint16(mRect.h)};
                // SDL takes only the position from a target rectangle, so its width and height
                // stay 0. The size comes from part, which crops the picture to the list's area.
                SDL_Rect at = {Sint16(mRect.x), Sint16(y + (kRowHeight - selectionBg->h) / 2), 0,
                               0};
                SDL_BlitSurface(selectionBg, &part, surface, &at);
            } else {
                // Without the background picture the selected row is told apart by its text
                // colour.
                colour = colorListSel;
            }
        }
        int textX = mRect.x + 10;
        if (SDL_Surface* icon = iconOf(item)) {
            SDL_Rect at = {Sint16(mRect.x + 10), Sint16(y + (kRowHeight - icon->h) / 2), 0, 0};
            SDL_BlitSurface(icon, nullptr, surface, &at);
            // The name starts 5 pixels after the icon, or at the icon's place if there is none.
            textX += icon->w + 5;
        }
        // Centres the text by the font's height: a 20 pixel font starts 6 pixels down in the 32
        // pixel row.
        SDL_Rect box = {Sint16(textX), Sint16(y + (kRowHeight - h) / 2), Uint16(mRect.w - 10),
                        Uint16(kRowHeight)};
        drawText(surface, fontRegular, box, item->name.c_str(), colour, ALIGN_TOP_LEFT,
                 shadowSelected && i == cur);
    }
    // The font is shared, so it is left in its normal style for whoever draws next.
    if (fontRegular) TTF_SetFontStyle(fontRegular, TTF_STYLE_NORMAL);
}

int writeUpgradeFile(const char* path) {
    const std::string file = rootedPath(kUpgradeFile);
    // Quitting without the file would end the launcher for an update that never comes.
    if (!path || !writeFileAtomic(file, path)) {
        printf("%s not written\n", file.c_str());
        queueWindow(new NotifyWindow(getLangString(kSaveFailText), nullptr, nullptr));
        return RESULT_CLOSE_ANY;
    }
    printf("upgrade file %s: %s\n", file.c_str(), path);
    // The exit status is set only after the file is in place, so a failed write leaves it
    // untouched and just queues the notice.
    setExitStatus(kUpgradeExitStatus);
    return RESULT_RUN_COMMAND;
}

// Gives 1 if the archive holds the update entry, 0 if it does not, and -1 if it cannot be opened
// as a ZIP. The CRC of 0 makes the search go by name alone.
int checkUpdatePackage(const char* path, const char* name) {
    ZipArchive* archive = zip_open(path);
    if (!archive) return -1;
    ZipEntry* entry = zip_open_entry(archive, kUpdateEntry, 0);
    int found = entry ? 1 : 0;
    // The entry borrows the archive's FILE, so it is closed first.
    zip_close_entry(entry);
    zip_close(archive);
    if (!found) printf("Can't found %s in %s\n", kUpdateEntry, name);
    return found;
}

// Decides which files get a row: 1 shows the file, 0 hides it. The name lookups come first, so an
// archive is opened only when its name fits a package and no emulator claims it. This matters
// because loaddir calls this for each regular file in a folder.
int fileBrowserFilter(const char* name, const char* fullPath) {
    if (systemTypeOfFile(name) > 0) return 1;
    int emu = findCustomEmulator(name);
    if (emu >= 0 && size_t(emu) < customEmulators.size()) return 1;
    const char* dot = strrchr(name, '.');
    if (isUpdatePackageName(name) && dot && startsWithNoCase(dot, ".zip")) {
        int package = checkUpdatePackage(fullPath, name);
        // For an archive that opens, its content decides: without the update entry the file is
        // hidden.
        if (package >= 0) return package;
    }
    if (strncmp(name, "COPYING", 7) == 0) return 1;
    if (startsWithNoCase(name, "LICENSE")) return 1;
    return 0;
}
