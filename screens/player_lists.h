// The lists whose rows are launch actions rather than database rows: favourites, recent games
// and apps.
#pragma once
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library/favourites.h"
#include "ui/text_menu.h"

struct AppInfo;
struct RecentItem;

// The favourites list: one row per game or app of the file, and what a rewrite must keep.
class FavouritesMenu : public TextMenu {
  public:
    FavouritesMenu() : TextMenu(false, 5) {}
    void clear() override {
        TextMenu::clear();
        lineOf.clear();
    }
    // Deletes the rows marked removed and remembers what they were; true when one went.
    bool dropRemoved();
    // The identities of rows taken out of the list since it was built.
    std::set<std::string> removed;
    // The identity of the file line each row was made from: a row's emulator or app is found by
    // a prefix of the line's launch path, so the row alone may not name its line.
    std::map<const ListItem*, std::string> lineOf;
};

// Whether rows of a list of this type can be favourites (3 apps, 5..14 a built-in system, 24 a
// custom emulator); false with a log line.
bool favouriteTypeOk(int type);
// The favourite a row stands for, from its action and the list's type (3 apps, 5..14 a built-in
// system, 24 a custom emulator). False, with a log line, for a row that cannot be one.
bool favouriteOfRow(const ListItem* item, int type, Favourite* out);

// The favourites list of the file, or null when there is none or it cannot be read. Lines of
// the same game or app after the first are dropped and the file rewritten once; lines naming an
// app or emulator that is not there now make no row but stay in the file.
FavouritesMenu* createFavouriteMenu(const std::string& path);
// Rewrites the file without the rows removed from the list; lines it does not show stay.
void writeFavourites(const std::string& path, ListMenu* list);
// The recent-games list, newest first, or null when it is empty.
TextMenu* createRecentMenu(const std::list<RecentItem>& recent);
// The apps list, or null when there are none.
TextMenu* createAppsMenu(std::vector<AppInfo>& apps);
// Deletes the rows marked removed from a favourites list (type 2); true when one went.
bool dropRemovedItems(ListMenu* list, int type);
