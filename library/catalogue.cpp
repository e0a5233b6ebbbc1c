/*
 * Reads folders of JSON config files into lists of themes, emulators and apps, and looks entries
 * up in those lists. A loader hands its list to loadConfigsInDir, which visits the subfolders,
 * parses the config it finds and passes the tree to the parser for that kind of entry. A parser
 * copies what it needs, resolves paths against the entry's folder and adds one entry, or none when
 * a required key is missing. App and emulator parsers first drop an entry with the same launch
 * path, so the one read later wins.
 */
#include "library/catalogue.h"

#include <cjson/cJSON.h>
#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/root.h"
#include "runtime/files.h"

// Shared lists, only defined here; the functions below work on whichever list the caller passes
// in.
std::vector<ThemeInfo> themes;
std::vector<EmuInfo> customEmulators;
std::vector<AppInfo> apps;

namespace {

// Bounds the config path built in loadConfigsInDir, terminating null included. Paths read out of a
// config go through std::string and have no such limit.
constexpr size_t kPathBufferSize = 1024;

// A string value, or null when the key is missing or holds another type (keys ignore case).
const char* stringOf(cJSON* json, const char* key) {
    // The returned text belongs to the JSON tree and dies with cJSON_Delete, so callers must copy
    // it. A null json is fine too: cJSON then finds no item, and the result is null.
    cJSON* item = cJSON_GetObjectItem(json, key);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

// A flag counts only as a JSON number: 1 when its integer part is not 0.
int flagOf(cJSON* json, const char* key, int fallback) {
    // JSON true or the string "1" is not a number and gives the fallback. 0.5 gives 0, and -1
    // gives 1.
    cJSON* item = cJSON_GetObjectItem(json, key);
    if (!cJSON_IsNumber(item)) return fallback;
    // Compared, not cast: a huge number has no integer type to be cast into.
    return item->valuedouble >= 1.0 || item->valuedouble <= -1.0 ? 1 : 0;
}

// A path from a catalogue file: absolute as it stands, else inside the entry's folder; rooted,
// as every console path is. Kept whole, however long.
std::string resolve(const char* dir, const char* entry, const char* value) {
    // With dir "/a" and entry "x", "run.sh" becomes "/a/x/run.sh". An empty value would yield the
    // folder itself, "/a/x/", so callers for which empty means absent must test for it first.
    std::string path =
        value[0] == '/' ? std::string(value) : std::string(dir) + "/" + entry + "/" + value;
    return rootedPath(path);
}

// Appends the parts of a list separated by '|' and skips empty ones: "nes||fc" adds "nes" and
// "fc".
void splitExtensions(const char* text, std::vector<std::string>& out) {
    std::string token;
    for (const char* p = text;; p++) {
        // The terminating null is handled like a separator so that the last part is stored before
        // the return.
        if (*p == '|' || *p == 0) {
            if (!token.empty()) out.push_back(token);
            token.clear();
            if (*p == 0) return;
        } else {
            token += *p;
        }
    }
}

// Ties a JSON key to the ThemeInfo member it fills, so parseThemeConfig can loop over a table; a
// further colour needs only a new row.
struct ColourKey {
    const char* key;
    SDL_Color ThemeInfo::*field;
};
const ColourKey kThemeColours[] = {
    {"title", &ThemeInfo::title},
    {"shadow", &ThemeInfo::shadow},
    {"statbar", &ThemeInfo::statbar},
    {"list", &ThemeInfo::list},
    {"listsel", &ThemeInfo::listsel},
    {"iconlist", &ThemeInfo::iconlist},
    {"iconlistsel", &ThemeInfo::iconlistsel},
    {"notify", &ThemeInfo::notify},
    {"popup", &ThemeInfo::popup},
    {"popupsel", &ThemeInfo::popupsel},
    {"highlight", &ThemeInfo::highlight},
    {"subtext", &ThemeInfo::subtext},
};

struct SizeKey {
    const char* key;
    int ThemeInfo::*field;
};
const SizeKey kThemeSizes[] = {
    {"title", &ThemeInfo::titleSize},
    {"statbar", &ThemeInfo::statbarSize},
    {"list", &ThemeInfo::listSize},
};

// The apps that come with the system: label, focused icon, launch path, description.
struct BuiltinApp {
    const char* label;
    const char* iconsel;
    const char* launch;
    const char* description;
};
const BuiltinApp kBuiltinApps[] = {
    {"opentyrian", "/usr/quorin/apps/opentyrian/icon_sel.png",
     "/usr/quorin/apps/opentyrian/opentyrian.sh", "OpenTyrian, a vertical shooter"},
    {"cdogs", "/usr/quorin/apps/cdogs/icon_sel.png", "/usr/quorin/apps/cdogs/cdogs.sh",
     "C-Dogs SDL, an action shooter"},
    {"digger", "/usr/quorin/apps/digger/icon_sel.png", "/usr/quorin/apps/digger/digger.sh",
     "Digger, the arcade digging game"},
};

// Value of one hex digit in either case, or -1, which parseHexColor takes as the end of a pair.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Returns -1 only when the path buffer can't be allocated. A folder that can't be opened counts as
// holding no entries and gives 0, and an entry that fails is skipped without ending the scan.
template <typename T>
int loadConfigsInDir(std::vector<T>& list, const char* dir, const char* fileName,
                     ConfigParser<T> parser) {
    char* path = static_cast<char*>(malloc(kPathBufferSize));
    if (!path) return -1;
    printf("open %s\n", dir);
    DIR* d = opendir(rootedPath(dir).c_str());
    if (!d) {
        free(path);
        return 0;
    }
    while (struct dirent* e = readdir(d)) {
        // Skips "." and ".." along with hidden folders.
        if (e->d_name[0] == '.') continue;
        // Built from the unrooted dir, because the parsers also get dir unrooted and do their own
        // rooting; only the file access below uses the rooted form.
        snprintf(path, kPathBufferSize, "%s/%s/%s", dir, e->d_name, fileName);
        std::string real = rootedPath(path);
        struct stat st;
        if (stat(real.c_str(), &st) != 0) {
            printf("stat %s fail\n", path);
            continue;
        }
        printf("parse %s\n", path);
        FILE* f = openRegularFile(real);
        if (!f) {
            printf("open %s fail\n", path);
            continue;
        }
        // Starts as null so that the free below is harmless if the read never sets it.
        char* text = nullptr;
        if (read_whole_file(real.c_str(), f, &text) != 0) {
            printf("load %s fail\n", path);
        } else if (cJSON* json = cJSON_Parse(text)) {
            // The tree is deleted right after this call, so a parser must not keep pointers into
            // it. Text that is not valid JSON never gets here and adds nothing.
            parser(list, dir, e->d_name, json);
            cJSON_Delete(json);
        }
        free(text);
        fclose(f);
    }
    closedir(d);
    free(path);
    return 0;
}

// The template's body is in this source file, so other files can link only to the instantiations
// listed here. A new entry type needs its own line.
template int loadConfigsInDir<ThemeInfo>(std::vector<ThemeInfo>&, const char*, const char*,
                                         ConfigParser<ThemeInfo>);
template int loadConfigsInDir<EmuInfo>(std::vector<EmuInfo>&, const char*, const char*,
                                       ConfigParser<EmuInfo>);
template int loadConfigsInDir<AppInfo>(std::vector<AppInfo>&, const char*, const char*,
                                       ConfigParser<AppInfo>);

// Adds to what the list already holds. Themes stay in the order readdir returns the folders, which
// is not sorted.
void loadThemes(std::vector<ThemeInfo>& list, const char* dir) {
    loadConfigsInDir(list, dir, "config.json", parseThemeConfig);
}

void loadEmus(std::vector<EmuInfo>& list, const char* dir) {
    loadConfigsInDir(list, dir, "config.json", parseEmuConfig);
}

void loadApps(std::vector<AppInfo>& list, const char* dir) {
    loadConfigsInDir(list, dir, "config.json", parseAppConfig);
}

void parseAppConfig(std::vector<AppInfo>& list, const char* dir, const char* entry, cJSON* json) {
    const char* label = stringOf(json, "label");
    const char* icon = stringOf(json, "icon");
    const char* iconsel = stringOf(json, "iconsel");
    const char* launch = stringOf(json, "launch");
    const char* description = stringOf(json, "description");
    // iconsel and description are optional; without one of the others the entry is dropped and the
    // list stays as it was.
    if (!label || !icon || !launch) return;
    AppInfo app;
    app.label = label;
    app.icon = resolve(dir, entry, icon);
    app.iconsel = iconsel ? resolve(dir, entry, iconsel) : app.icon;
    printf("path is (%s)\n", launch);
    app.launch = resolve(dir, entry, launch);
    if (description) app.description = description;
    // Compares resolved paths, so it must come after resolve. A replaced app loses its old
    // position, as the new one goes to the end.
    removeAppByLaunch(list, app.launch);
    printf("add %s icon(%s) iconsel(%s) launch(%s)\n", app.label.c_str(), app.icon.c_str(),
           app.iconsel.c_str(), app.launch.c_str());
    list.push_back(app);
}

void parseEmuConfig(std::vector<EmuInfo>& list, const char* dir, const char* entry, cJSON* json) {
    const char* label = stringOf(json, "label");
    const char* icon = stringOf(json, "icon");
    const char* iconsel = stringOf(json, "iconsel");
    const char* launch = stringOf(json, "launch");
    const char* rompath = stringOf(json, "rompath");
    const char* imgpath = stringOf(json, "imgpath");
    const char* gamelist = stringOf(json, "gamelist");
    const char* extlist = stringOf(json, "extlist");
    EmuInfo emu;
    emu.useswap = flagOf(json, "useswap", 1);
    emu.shortname = flagOf(json, "shortname", 0);
    emu.hidebios = flagOf(json, "hidebios", 0);
    if (extlist) splitExtensions(extlist, emu.extlist);
    // An emulator needs a source of games: either rompath and imgpath together, or gamelist. With
    // rompath alone it is dropped.
    if (!label || !icon || !launch || !((rompath && imgpath) || gamelist)) return;
    emu.label = label;
    if (gamelist && *gamelist) emu.gamelist = resolve(dir, entry, gamelist);
    emu.icon = resolve(dir, entry, icon);
    // An empty iconsel counts as missing here, since resolve would turn it into the entry's
    // folder.
    emu.iconsel = iconsel && *iconsel ? resolve(dir, entry, iconsel) : emu.icon;
    emu.launch = resolve(dir, entry, launch);
    if (rompath) emu.rompath = resolve(dir, entry, rompath);
    if (imgpath) emu.imgpath = resolve(dir, entry, imgpath);
    // Has to run before the insert position is sought, because erasing from the vector invalidates
    // iterators.
    removeEmuByLaunch(list, emu.launch);
    printf("add %s run(%s), rom(%s), img(%s), icon(%s), iconsel(%s)\n", emu.label.c_str(),
           emu.launch.c_str(), emu.rompath.c_str(), emu.imgpath.c_str(), emu.icon.c_str(),
           emu.iconsel.c_str());
    // Keeps a list sorted by label in byte order, so upper case sorts before lower case. The
    // search passes equal labels, which puts a newcomer after them: "B" goes into "A", "B", "C" at
    // index 2.
    auto at = list.begin();
    while (at != list.end() && strcmp(at->label.c_str(), emu.label.c_str()) <= 0) ++at;
    list.insert(at, emu);
}

void parseThemeConfig(std::vector<ThemeInfo>& list, const char* dir, const char* entry,
                      cJSON* json) {
    const char* name = stringOf(json, "name");
    if (!name) return;
    ThemeInfo theme;
    // Defaults go in first, so a key that is missing or unusable below leaves its default in
    // place.
    setDefaultTheme(theme);
    theme.name = name;
    // Kept unrooted and with a trailing slash; findThemeByDir compares against exactly this form.
    theme.dir = std::string(dir) + "/" + entry + "/";
    if (const char* font = stringOf(json, "font")) theme.font = font;
    if (const char* font = stringOf(json, "fontascii")) theme.fontascii = font;
    // May be null when the key is missing; the lookups in it then find nothing and the default
    // sizes stay.
    cJSON* sizes = cJSON_GetObjectItem(json, "fontsize");
    for (const SizeKey& k : kThemeSizes) {
        cJSON* v = cJSON_GetObjectItem(sizes, k.key);
        // A number no int holds is no size at all; casting it would be undefined.
        if (cJSON_IsNumber(v) && v->valuedouble > INT_MIN - 1.0 && v->valuedouble < INT_MAX + 1.0)
            theme.*k.field = (int)v->valuedouble;
    }
    cJSON* colours = cJSON_GetObjectItem(json, "fontcolor");
    for (const ColourKey& k : kThemeColours) {
        const char* v = stringOf(colours, k.key);
        if (v) parseHexColor(v, &(theme.*k.field));
    }
    printf("push theme item %s\n", theme.name.c_str());
    list.push_back(theme);
}

namespace {
// Apps and emulators are both replaced by a later entry with the same launch path.
template <class Entry>
int removeByLaunch(std::vector<Entry>& list, const std::string& launch) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->launch == launch) {
            printf("remove app %s\n", launch.c_str());
            list.erase(it);
            // Returns at once, since the erase has invalidated the iterator. Only the first match
            // is removed.
            return 0;
        }
    }
    return -1;
}
}  // namespace

int removeAppByLaunch(std::vector<AppInfo>& list, const std::string& launch) {
    return removeByLaunch(list, launch);
}

int removeEmuByLaunch(std::vector<EmuInfo>& list, const std::string& launch) {
    return removeByLaunch(list, launch);
}

// Compares only as many characters as the stored launch path has, so a path with more text after
// it still matches: "/a/run.sh game" finds "/a/run.sh". The first match in list order wins, and -1
// means none.
int findEmuIdx(const std::vector<EmuInfo>& list, const char* path) {
    if (!path) return -1;
    for (size_t i = 0; i < list.size(); i++) {
        printf("findEmuIdx %s vs %s\n", list[i].launch.c_str(), path);
        if (strncmp(list[i].launch.c_str(), path, list[i].launch.size()) == 0) return (int)i;
    }
    return -1;
}

int findAppIdx(const std::vector<AppInfo>& list, const char* path) {
    if (!path) return -1;
    for (size_t i = 0; i < list.size(); i++)
        if (strncmp(list[i].launch.c_str(), path, list[i].launch.size()) == 0) return (int)i;
    return -1;
}

// Here the length of name decides, the reverse of the launch lookups: "Ni" finds the first label
// that starts with "Ni", and an empty name matches the first entry.
int findEmuByLabel(const std::vector<EmuInfo>& list, const char* name) {
    if (!name) return -1;
    size_t n = strlen(name);
    for (size_t i = 0; i < list.size(); i++)
        if (strncmp(list[i].label.c_str(), name, n) == 0) return (int)i;
    return -1;
}

// Needs the whole string to match, trailing slash included. The result points into the vector, so
// it is valid only until the list is changed.
const ThemeInfo* findThemeByDir(const std::vector<ThemeInfo>& list, const char* dir) {
    if (!dir) return nullptr;
    for (const ThemeInfo& t : list)
        if (t.dir == dir) return &t;
    return nullptr;
}

// Returns 0 and leaves the colour untouched unless the text starts with '#' and has at least six
// characters after it; anything beyond those six is ignored. Only r, g and b are written.
int parseHexColor(const char* text, SDL_Color* colour) {
    if (!text || strlen(text) < 7 || text[0] != '#') return 0;
    Uint8 parts[3];
    for (int i = 0; i < 3; i++) {
        // A pair is read up to its first byte that is no hex digit.
        int value = 0;
        // "#1G20zz" gives 1, 32 and 0: the first pair stops at 'G', and the last has no digit at
        // all.
        for (int j = 0; j < 2; j++) {
            int d = hexDigit(text[1 + 2 * i + j]);
            if (d < 0) break;
            value = value * 16 + d;
        }
        parts[i] = (Uint8)value;
    }
    colour->r = parts[0];
    colour->g = parts[1];
    colour->b = parts[2];
    return 1;
}

// Appends without looking for duplicates and returns the size of the whole list, not the number
// added: a list that held 2 apps gives 5.
int addBuiltinApps(std::vector<AppInfo>& list) {
    for (const BuiltinApp& b : kBuiltinApps) {
        AppInfo app;
        app.label = b.label;
        app.icon = app.iconsel = b.iconsel;
        app.launch = b.launch;
        app.description = b.description;
        list.push_back(app);
    }
    return (int)list.size();
}
