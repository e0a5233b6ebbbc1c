/*
 * Builds the favourites, recent and apps lists as rows with launch actions, and carries removals
 * from the favourites list back to its file. A stored entry is first resolved by type and launch
 * path to an app or emulator that is loaded now; only then does it become a row. Identity strings
 * tie rows to file lines: createFavouriteMenu records one for each row, dropRemoved collects those
 * of the deleted rows, and writeFavourites leaves the collected ones out. So dropRemoved has to
 * run before writeFavourites, which does nothing while no removal has been collected.
 */
#include "screens/player_lists.h"

#include <cstdio>

#include "library/catalogue.h"
#include "library/favourites.h"
#include "library/recent_list.h"
#include "library/systems.h"
#include "library/titles.h"
#include "runtime/settings.h"
#include "screens/actions.h"
#include "screens/menu_factory.h"

namespace {

bool isGameType(int type) {
    return (type >= WT_FIRST_SYSTEM && type <= WT_LAST_SYSTEM) || type == WT_CUSTOM_EMULATOR;
}

// The emulator of a game line or entry by its type and launch path, or null.
EmuInfo* emulatorOf(int type, const std::string& launch, int* index) {
    *index = -1;
    if (type >= WT_FIRST_SYSTEM && type <= WT_LAST_SYSTEM) {
        // With the first system at type 5, type 7 gives index 2. The type range does not prove
        // that the table is that long, so the index is checked against its size as well.
        size_t i = (size_t)(type - WT_FIRST_SYSTEM);
        if (i >= builtinSystems.size()) return nullptr;
        *index = (int)i;
        // The pointer leads into the table itself and ends up in the actions of rows, so the table
        // must not move its entries while such rows exist.
        return &builtinSystems[i];
    }
    if (type != WT_CUSTOM_EMULATOR) return nullptr;
    *index = findEmuIdx(customEmulators, launch.c_str());
    return *index >= 0 ? &customEmulators[*index] : nullptr;
}

// The name a game row shows: the title of a short-name system's archive, else the stored label.
std::string shownName(const EmuInfo& emu, const std::string& label) {
    if (!emu.shortname) return label;
    const char* title = GetGameName(get_language_file(), label.c_str());
    return title ? title : label;
}

AppInfo* appOf(const std::string& launch, int* index) {
    *index = findAppIdx(apps, launch.c_str());
    return *index >= 0 ? &apps[*index] : nullptr;
}

// Whether a line names an app or emulator that is there now.
bool resolves(const Favourite& f) {
    // A line that could not be parsed counts as unresolved, which makes writeFavourites keep its
    // text unchanged.
    if (!f.valid) return false;
    int index;
    if (f.type == kAppFavouriteType) return appOf(f.launch, &index) != nullptr;
    return emulatorOf(f.type, f.launch, &index) != nullptr;
}

// emu must not be null. The shown name goes into both the row and its action, and the closing true
// and 0 are the values the ROM browser passes for a file, as opposed to a folder.
ListItem* gameRow(EmuInfo* emu, const std::string& label, const std::string& rompath,
                  const std::string& imgpath, int type) {
    std::string shown = shownName(*emu, label);
    return new ListItem(shown.c_str(), nullptr,
                        new EmuAction(emu, shown, rompath, imgpath, type, true, 0), true);
}

// The action holds the AppInfo pointer, not the row's own copy, so the vector it came from must
// not be resized while the row lives.
ListItem* appRow(AppInfo* app, bool detail, int type) {
    return new ListItem(app->label.c_str(), nullptr, new AppAction(app, detail, type), true);
}

}  // namespace

bool favouriteTypeOk(int type) {
    if (type == kAppFavouriteType || isGameType(type)) return true;
    printf("add to favorite error: unkown win %d\n", type);
    return false;
}

// A refused type or a null row leaves out untouched, while later failures leave it reset and
// partly filled. Read it only after a true result.
bool favouriteOfRow(const ListItem* item, int type, Favourite* out) {
    if (!favouriteTypeOk(type)) return false;
    if (!item) {
        printf("add to favorite error: no row\n");
        return false;
    }
    *out = Favourite();
    out->type = type;
    out->valid = true;
    if (type == kAppFavouriteType) {
        // The cast also gives null for a row without any action, so that case is refused here too.
        AppAction* action = dynamic_cast<AppAction*>(item->theaction);
        if (!action || !action->app) {
            printf("add to favorite error: app param %p\n", (void*)item->theaction);
            return false;
        }
        out->label = action->app->label;
        out->launch = action->app->launch;
        return true;
    }
    EmuAction* action = dynamic_cast<EmuAction*>(item->theaction);
    // Folder rows of the ROM browser carry an EmuAction as well; isDir keeps them from becoming
    // favourites.
    if (!action || action->isDir) {
        printf("add to favorite error: emu param %p\n", (void*)item->theaction);
        return false;
    }
    if (!action->emu) {
        printf("add to favorite error: emuitem %p\n", (void*)action->emu);
        return false;
    }
    // This is the name on screen, which can be a looked-up title. When the line is read back,
    // shownName returns it unchanged if no title is found for it.
    out->label = item->name;
    out->launch = action->emu->launch;
    out->rompath = action->romPath;
    out->imgpath = action->imgPath;
    return true;
}

FavouritesMenu* createFavouriteMenu(const std::string& path) {
    printf("create favourite %s\n", path.c_str());
    std::vector<Favourite> lines;
    // Null means only that the read did not return Ok; a file that is read but has no usable line
    // gives a menu without rows.
    if (readFavourites(path, lines) != FavouritesRead::Ok) return nullptr;
    FavouritesMenu* menu = new FavouritesMenu();
    menu->setShowRowNumbers(true);
    std::set<std::string> seen;
    std::vector<std::string> rewrite;  // the file as it should be, in its own order
    bool repeated = false;
    for (const Favourite& f : lines) {
        if (!f.valid) {
            rewrite.push_back(f.line);
            continue;
        }
        printf("favourite menu %s %d %s\n", f.label.c_str(), f.type, f.launch.c_str());
        std::string id = favouriteIdentity(f);
        // For lines A, B, A the third is dropped: the first A keeps its place, rewrite holds A and
        // B, and the file is written once after the loop.
        if (seen.count(id)) {
            printf("%s\n is repeat\n", f.line.c_str());
            repeated = true;
            continue;
        }
        seen.insert(id);
        // Pushed before the row is looked up, so that rewrite.back() further down is this line's
        // entry and can be put back to its original text.
        rewrite.push_back(rewrittenFavouriteLine(f));
        ListItem* row = nullptr;
        int index = -1;
        if (f.type == kAppFavouriteType) {
            AppInfo* app = appOf(f.launch, &index);
            printf("label %s, path %s, type %d, idx %d, size %d\n", f.label.c_str(),
                   f.launch.c_str(), f.type, index, (int)apps.size());
            if (app) row = appRow(app, false, f.type);
        } else if (EmuInfo* emu = emulatorOf(f.type, f.launch, &index)) {
            row = gameRow(emu, f.label, f.rompath, f.imgpath, f.type);
            if (row->name != f.label)
                printf("label %s, show %s, path %s, imgstr %s\n", f.label.c_str(),
                       row->name.c_str(), f.rompath.c_str(), f.imgpath.c_str());
            else
                printf("label %s, path %s, imgstr %s\n", f.label.c_str(), f.rompath.c_str(),
                       f.imgpath.c_str());
        }
        if (!row) {
            // Its app or emulator may come back: the line stays as it was.
            printf("invalid favorite menu type %d, launch %s, other %d %p(%d)\n", f.type,
                   f.launch.c_str(), index, (void*)menu, menu->count());
            rewrite.back() = f.line;
            continue;
        }
        // Every row here is a favourite: the list draws no mark on any of them.
        menu->lineOf[row] = id;
        menu->addItem(row);
    }
    // Without a repeat the collected lines are thrown away, so merely opening the list does not
    // write the file.
    if (repeated) {
        printf("need to format favourit file\n");
        writeFavouriteLines(path, rewrite);
    }
    return menu;
}

void writeFavourites(const std::string& path, ListMenu* list) {
    FavouritesMenu* menu = dynamic_cast<FavouritesMenu*>(list);
    // A list of another class, or one from which nothing was dropped, leaves the file alone.
    if (!menu || menu->removed.empty()) return;
    std::vector<Favourite> lines;
    // The file is read again instead of being written from the rows, because the rows do not cover
    // lines that failed to resolve. A failed read must return here, or the file would be replaced
    // by an empty one.
    if (readFavourites(path, lines) != FavouritesRead::Ok) {
        printf("favourites %s not rewritten\n", path.c_str());
        return;
    }
    std::vector<std::string> keep;
    // With lines A, B and C, where B was removed and C names an emulator that is not loaded, A is
    // kept in its rewritten form, B is left out and C is kept exactly as it was.
    for (const Favourite& f : lines) {
        if (!resolves(f)) {
            keep.push_back(f.line);
        } else if (!menu->removed.count(favouriteIdentity(f))) {
            keep.push_back(rewrittenFavouriteLine(f));
            printf("write %s to file\n", keep.back().c_str());
        }
    }
    writeFavouriteLines(path, keep);
}

TextMenu* createRecentMenu(const std::list<RecentItem>& recent) {
    if (recent.empty()) return nullptr;
    // The marks are fetched once and then asked for each row, apps by label and games by ROM path.
    auto marks = favouriteMarks(favouritesPath());
    TextMenu* menu = new TextMenu(false, 5);
    std::set<std::string> seen;
    for (const RecentItem& r : recent) {
        printf("recent list %s\n", r.label.c_str());
        ListItem* row = nullptr;
        int index = -1;
        if (r.type == kAppFavouriteType) {
            if (AppInfo* app = appOf(r.launch, &index)) {
                row = appRow(app, false, r.type);
                row->favourite = marks->hasApp(app->label);
            }
        } else if (EmuInfo* emu = emulatorOf(r.type, r.launch, &index)) {
            row = gameRow(emu, r.label, r.rompath, r.imgpath, r.type);
            row->favourite = marks->hasRom(r.rompath);
        }
        if (!row) {
            printf("invalid recentlist type %d, launch %s, other %d %p\n", r.type, r.launch.c_str(),
                   index, (void*)menu);
            // An entry that does not resolve is passed over; the recent list itself is const here
            // and stays as it is.
            continue;
        }
        // The same app launched twice is one row; two games of one name are two.
        if (!seen.insert(favouriteIdentity(r.type, r.launch, r.rompath)).second) {
            // The menu has not been given this row yet, so nothing else would free it.
            delete row;
            continue;
        }
        menu->addItem(row);
    }
    return menu;
}

// Taken by non-const reference because the rows point at its elements: the vector must outlive the
// menu and keep its size meanwhile.
TextMenu* createAppsMenu(std::vector<AppInfo>& list) {
    if (list.empty()) return nullptr;
    auto marks = favouriteMarks(favouritesPath());
    TextMenu* menu = new TextMenu(false, 5);
    // Apps are told apart by what they run: two of one label both show.
    std::set<std::string> seen;
    for (AppInfo& app : list) {
        if (!seen.insert(app.launch).second) continue;
        ListItem* row = appRow(&app, true, WT_APPS);
        row->favourite = marks->hasApp(app.label);
        menu->addItem(row);
    }
    return menu;
}

bool dropRemovedItems(ListMenu* list, int type) {
    if (type != WT_FAVOURITES) return false;
    if (FavouritesMenu* favourites = dynamic_cast<FavouritesMenu*>(list))
        return favourites->dropRemoved();
    return false;
}

bool FavouritesMenu::dropRemoved() {
    bool dropped = false;
    // A removal brings the next row to the same index, so i advances only past a row that stays.
    // With rows 1 and 2 of four marked, both are removed at i = 1, and the old row 3 is then
    // looked at there.
    for (size_t i = 0; i < mItems.size();) {
        ListItem* row = mItems[i];
        printf("refresh %s removed %d\n", row->name.c_str(), row->removed ? 1 : 0);
        if (!row->removed) {
            i++;
            continue;
        }
        // The identity is taken and the map entry erased before removeItemAt deletes the row,
        // since the map is keyed by the row's address and a later row could get the same one.
        auto line = lineOf.find(row);
        Favourite f;
        // A row without an action gets type -1, which favouriteOfRow refuses, so it is deleted
        // without an identity being remembered.
        int type = row->theaction ? row->theaction->winType() : -1;
        if (line != lineOf.end())
            removed.insert(line->second);
        else if (favouriteOfRow(row, type, &f))
            removed.insert(favouriteIdentity(f));
        if (line != lineOf.end()) lineOf.erase(line);
        removeItemAt((int)i);
        dropped = true;
    }
    // The cursor stays on a row, or on the first place of an emptied list.
    if (cur >= (int)mItems.size()) cur = mItems.empty() ? 0 : (int)mItems.size() - 1;
    if (end >= (int)mItems.size()) end = mItems.empty() ? 0 : (int)mItems.size() - 1;
    // start is lowered only when the shortened list has pushed end in front of it: with start 3
    // and end 7, a list cut to three rows gets end 2 and then start 2.
    if (start > end) start = end;
    return dropped;
}
