/*
 * Turns a chosen game or app into one shell command line, leaves it in the command file and
 * returns 3 to the caller, which is the only success value of the launch functions. Built-in
 * systems take their line from a table of templates, custom emulators and apps have theirs put
 * together from a script path, and all of them end in the same file writer. The file is written
 * before the recent list is touched, so a launch that fails leaves no entry. A launch that stops
 * for lack of swap opens a dialog and returns -1 without the failure notice.
 */
#include "library/launch.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "library/catalogue.h"
#include "library/recent_list.h"
#include "platform/keybox.h"
#include "platform/root.h"
#include "platform/shell.h"
#include "runtime/files.h"
#include "runtime/storage.h"
#include "ui/dialog.h"
#include "ui/draw.h"
#include "ui/lang.h"
#include "ui/notice.h"
#include "ui/skin.h"
#include "ui/status_bar.h"
#include "ui/window.h"

const char* const kCommandFile = "/tmp/cmd_to_run.sh";
const char* const kButtonConfigFile = "/sys/module/gpio_keys_polled/parameters/button_config";

namespace {

constexpr int kLoadingText = 75;      // "LOADING"
constexpr int kCreateCacheText = 85;  // "Create Cache"
constexpr int kLoadFailText = 100;    // "load fail"
const char* const kConsoleTree = "/usr/quorin/";

// How a value goes into a template's %s.
enum Arg {
    HOME,     // the home folder, standing bare
    ROM,      // the ROM path, inside double quotes
    ARCHIVE,  // the NEOGEO archive name, inside double quotes
};

// One row per system. The args stand in the order of the %s marks in format, and argCount must
// equal the number of those marks. The log text is itself a printf format that is given the
// finished command, so it needs exactly one %s.
struct Template {
    int type;
    const char* format;  // the command; every fixed path begins with "/usr/quorin/"
    const char* log;     // the line printed with the command
    Arg args[3];
    int argCount;
};

// ROM and ARCHIVE marks stand between double quotes that belong to the format, while HOME marks
// stand bare, because each kind is escaped differently when filled in. A new row has to keep to
// that pairing.
const Template kTemplates[] = {
    {SYSTEM_ARCADE,
     "cd /usr/quorin/bin/;HOME=%s  /usr/quorin/bin/mame4allx \"%s\"",
     "Load arcade rom %s\n",
     {HOME, ROM},
     2},
    {SYSTEM_NEOGEO,
     "HOME=%s gngeo -d /usr/quorin/bin/gngeo_data.zip -i %s \"%s\" ",
     "Load arcade rom %s\n",
     {HOME, HOME, ARCHIVE},
     3},
    {SYSTEM_FC,
     "cd /usr/quorin/bin/;HOME=%s  /usr/quorin/bin/fceux \"%s\"",
     "Load nes rom %s\n",
     {HOME, ROM},
     2},
    {SYSTEM_SFC,
     "HOME=%s  /usr/quorin/bin/snes9x4d.dge \"%s\"",
     "Load sfc rom %s\n",
     {HOME, ROM},
     2},
    {SYSTEM_GB, " /usr/quorin/bin/gamebatte \"%s\"", "Load gamebatte %s\n", {ROM}, 1},
    {SYSTEM_MD, "HOME=%s  /usr/quorin/bin/PicoDrive \"%s\"", "Load picodrive %s\n", {HOME, ROM}, 2},
    {SYSTEM_GBA,
     "CFGDIR=%s/.gpsp  /usr/quorin/bin/gpsp \"%s\"",
     "Load gamegear %s\n",
     {HOME, ROM},
     2},
    {SYSTEM_MS, "HOME=%s  /usr/quorin/bin/sms.elf \"%s\"", "Load sms %s\n", {HOME, ROM}, 2},
    {SYSTEM_PCE, "HOME=%s  /usr/quorin/bin/temper \"%s\"", "Load pce %s\n", {HOME, ROM}, 2},
    {SYSTEM_PS, "cd /usr/quorin/bin/pcsx_rearmed;./pcsx -cdfile \"%s\"", "Load ps %s\n", {ROM}, 1},
};

const Template* templateOf(int type) {
    for (const Template& t : kTemplates)
        if (t.type == type) return &t;
    return nullptr;
}

// The template with the file-system root before each fixed path and the values in place; the
// values are escaped or quoted so that the shell takes them literally.
std::string fillTemplate(const Template& t, const std::string& home, const std::string& rom,
                         const std::string& archive) {
    const std::string root = fileSystemRoot();
    const std::string rootWord = root.empty() ? "" : shellQuoteBare(root);
    std::string out;
    int next = 0;
    // Only the format is scanned, not the values put in, so a home folder that already carries the
    // root does not get it twice. With the root "/tmp/r", "cd /usr/quorin/bin/;" becomes "cd
    // /tmp/r/usr/quorin/bin/;", while a relative "./pcsx" stays as it is.
    for (const char* p = t.format; *p; p++) {
        if (p[0] == '%' && p[1] == 's' && next < t.argCount) {
            switch (t.args[next++]) {
                case HOME:
                    out += shellQuoteBare(home);
                    break;
                case ROM:
                    out += shellEscapeInDoubleQuotes(rom);
                    break;
                case ARCHIVE:
                    out += shellEscapeInDoubleQuotes(archive);
                    break;
            }
            // Steps onto the "s"; the loop's own step then passes it.
            p++;
            continue;
        }
        if (strncmp(p, kConsoleTree, strlen(kConsoleTree)) == 0) out += rootWord;
        out += *p;
    }
    return out;
}

// The limit itself still passes: 2047 bytes are accepted, 2048 are refused and logged.
bool tooLong(const std::string& command) {
    if (command.size() <= kCommandMax) return false;
    printf("command of %zu bytes refused, at most %zu\n", command.size(), kCommandMax);
    return true;
}

void showLoadingNotice() {
    if (!backSurface) return;
    drawBackground(backSurface);
    SDL_Rect area = {0, (Sint16)kListY, (Uint16)kScreenW, (Uint16)kListH};
    drawText(backSurface, fontBold, area, getLangString(kLoadingText), colorTitle, ALIGN_CENTER,
             false);
    // Shown at once instead of waiting for a later redraw; without a screen surface only the back
    // surface changes.
    if (screenSurface) {
        SDL_BlitSurface(backSurface, nullptr, screenSurface, nullptr);
        SDL_Flip(screenSurface);
    }
}

int swapJob(const char*) {
    return createSwapFileJob(nullptr);
}

// The dialog is told nothing of the launch that asked for it, so that launch is not resumed from
// here: the game has to be started again once the swap file exists.
void openSwapFileDialog() {
    printf("no swap, creating the cache file first\n");
    showAndPushWindow(
        new ProgressDialog(kCreateCacheText, new GeneralAction(-1, swapJob, nullptr)));
}

bool swapMissing() {
    return getSwapSize() <= 0;
}

// Both ways reach the same file. A failed write shows the notice here, so callers just return -1.
bool writeLaunch(const std::string& command, bool viaCommandFile) {
    int r = viaCommandFile ? writeCommandFile(command) : writeCommand(command);
    if (r == 0) return true;
    refuseLaunch("");  // the writer has logged why
    return false;
}

}  // namespace

int refuseLaunch(const std::string& logLine) {
    // Printed through "%s" because the line may hold a path, whose "%" would otherwise be read as
    // a format. The caller supplies the line feed.
    if (!logLine.empty()) printf("%s", logLine.c_str());
    showAndPushWindow(new NotifyWindow(getLangString(kLoadFailText), nullptr, nullptr));
    return -1;
}

int writeCommandFile(const std::string& command) {
    if (tooLong(command)) return -1;
    const std::string path = rootedPath(kCommandFile);
    // The reader of the file may rely on its mode; the replacement keeps it.
    struct stat st;
    // Keeps only the permission bits: a regular file of mode 0100755 gives 0755. When there is no
    // file yet, 0644 is used.
    int mode = stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : 0644;
    if (!writeFileAtomic(path, command, mode)) {
        printf("command file %s not written\n", path.c_str());
        return -1;
    }
    return 0;
}

int writeCommand(const std::string& command) {
    return writeCommandFile(command);
}

std::string builtinCommand(int type, const std::string& home, const std::string& romPath,
                           const std::string& archive) {
    const Template* t = templateOf(type);
    if (!t) return "";
    std::string command = fillTemplate(*t, home, romPath, archive);
    return tooLong(command) ? "" : command;
}

bool zipBaseName(const std::string& path, std::string& name) {
    size_t slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t at = std::string::npos;
    // The first ".zip" in the file name decides, not the last: "/roms/a.ZIP.zip" gives "a".
    // Writing the bound as i + 4 keeps names shorter than four bytes from wrapping the unsigned
    // size.
    for (size_t i = 0; i + 4 <= file.size(); i++)
        if (strncasecmp(file.c_str() + i, ".zip", 4) == 0) {
            at = i;
            break;
        }
    if (at == std::string::npos) return false;
    if (at > kHomeMax) {
        printf("archive name of %zu bytes refused\n", at);
        return false;
    }
    name = file.substr(0, at);
    return true;
}

// The order matters: home folder, swap, template, archive name and configuration folder are all
// settled before the command is written, and the key layout and the recent entry follow only once
// it is.
int launchRom(const std::string& label, const std::string& romPath, const std::string& imgPath,
              int type) {
    std::string home;
    // On a system card the home is the ROM's own folder, whose length depends on the player's
    // files and is therefore checked; otherwise it is the system's fixed folder below the
    // file-system root.
    if (isSystemCard()) {
        size_t slash = romPath.rfind('/');
        home = slash == std::string::npos ? "" : romPath.substr(0, slash);
        if (home.size() > kHomeMax)
            return refuseLaunch("home folder of " + std::to_string(home.size()) +
                                " bytes refused: " + romPath + "\n");
        if (type == SYSTEM_NEOGEO) copyNeogeoBios(home.c_str());
    } else {
        const char* dir = romDirOfSystem(type);
        home = dir ? rootedPath(dir) : "";
    }
    const bool needsSwap = type == SYSTEM_ARCADE || type == SYSTEM_NEOGEO || type == SYSTEM_PS;
    // The loading notice is held back when the swap dialog is about to open instead. Neo Geo games
    // get theirs further down, once the archive name has been accepted. For other systems the
    // first test already decides, so the swap size is not asked for.
    if (type != SYSTEM_NEOGEO) {
        if (!(type == SYSTEM_ARCADE || type == SYSTEM_PS) || !swapMissing()) showLoadingNotice();
    }
    if (needsSwap && swapMissing()) {
        openSwapFileDialog();
        return -1;
    }
    const Template* t = templateOf(type);
    if (!t) return refuseLaunch("no command line for type " + std::to_string(type) + "\n");
    std::string archive;
    if (type == SYSTEM_NEOGEO) {
        if (!zipBaseName(romPath, archive)) return refuseLaunch("unspoort name " + romPath + "\n");
        showLoadingNotice();
    }
    if (type == SYSTEM_GBA) {
        std::string cfg = home + "/.gpsp";
        // The result of mkdir is not looked at, since the folder check after it covers both a
        // failed creation and a plain file standing in the folder's place.
        if (!pathExists(cfg)) mkdir(cfg.c_str(), 0777);
        if (!isDirectory(cfg)) return refuseLaunch(cfg + " is not a folder\n");
    }
    // The type has a template here, so an empty line is one that would be too long (logged).
    std::string command = builtinCommand(type, home, romPath, archive);
    if (command.empty()) return refuseLaunch("");
    printf(t->log, command.c_str());
    if (!writeLaunch(command, false)) return -1;
    // Done after the write, so a refused launch leaves the button layout alone. A layout that
    // cannot be set is logged or ignored and does not stop the game.
    setup_keymap(GetKeyShm(&keyShm, KEYSHM_KEYMAP));
    // The launch path is an empty string, not null: Add2RecentList rejects a null one and would
    // add nothing.
    Add2RecentList(&recentList, label.c_str(), "", romPath.c_str(), imgPath.c_str(), type, true);
    return 3;
}

int launchWithEmulatorScript(const std::string& label, const EmuInfo& emu,
                             const std::string& romPath, const std::string& imgPath, int type) {
    if (emu.useswap && swapMissing()) {
        openSwapFileDialog();
        return -1;
    }
    // The parts are joined with ";" and not "&&", so the script is still tried when chmod fails,
    // as it may on a card whose file system keeps no modes.
    std::string command = "chmod a+x \"" + shellEscapeInDoubleQuotes(emu.launch) + "\"; " +
                          shellQuoteBare(emu.launch) + " \"" + shellEscapeInDoubleQuotes(romPath) +
                          "\"";
    printf("Load rom %s\n", command.c_str());
    if (!writeLaunch(command, false)) return -1;
    Add2RecentList(&recentList, label.c_str(), emu.launch.c_str(), romPath.c_str(), imgPath.c_str(),
                   type, true);
    return 3;
}

int systemOfRomPath(const std::string& romPath) {
    for (size_t i = 0; i < builtinSystems.size(); i++) {
        const std::string& dir = builtinSystems[i].rompath;
        // An empty folder would be a prefix of every path, so it is skipped. The first match wins,
        // and its index is the offset from kFirstSystemId, which ties the order of builtinSystems
        // to the type numbers.
        if (!dir.empty() && romPath.compare(0, dir.size(), dir) == 0)
            return kFirstSystemId + (int)i;
    }
    return -1;
}

int launchSearchResult(const std::string& label, const EmuInfo* emu, const std::string& romPath,
                       const std::string& imgPath) {
    if (emu && !emu->launch.empty())
        return launchWithEmulatorScript(label, *emu, romPath, imgPath, 24);
    int type = systemOfRomPath(romPath);
    // Type 27 has no row in kTemplates, so launchRom ends in its refusal for a ROM outside every
    // known folder.
    return launchRom(label, romPath, imgPath, type < 0 ? 27 : type);
}

int launchAppPath(const std::string& label, const std::string& launch, int type) {
    size_t slash = launch.rfind('/');
    if (slash == std::string::npos)
        return refuseLaunch("app launch path " + launch + " has no folder\n");
    // "/run.sh" lives in "/", and a folder such as "-P" would be read by cd as an option:
    // quoting cannot tell cd it is a name, a "./" in front does.
    std::string dir = slash == 0 ? "/" : launch.substr(0, slash);
    if (dir[0] == '-') dir = "./" + dir;
    const std::string folder = shellQuoteBare(dir);
    // The "./" makes the shell run the file in the folder just entered instead of searching PATH,
    // and keeps a name such as "-x.sh" from being read by chmod as an option. "/apps/a/run.sh"
    // thus becomes a cd to "/apps/a" and a start of "./run.sh".
    const std::string file = shellQuoteBare("./" + launch.substr(slash + 1));
    std::string command = "cd " + folder + "; chmod a+x " + file + "; " + file + " ";
    printf("Load app %s\n", command.c_str());
    if (!writeLaunch(command, true)) return -1;
    // The null ROM path is what marks an app: Add2RecentList then looks for an earlier entry by
    // label and launch path. An empty string would make it compare ROM path and type instead.
    Add2RecentList(&recentList, label.c_str(), launch.c_str(), nullptr, nullptr, type, true);
    return 3;
}

int launchApp(const AppInfo& app, int type) {
    return launchAppPath(app.label, app.launch, type);
}

int setup_keymap(int layout) {
    const std::string path = rootedPath(kButtonConfigFile);
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return -1;
    const char* text = layout == 1 ? "B,Y,A,X,L,R" : "A,B,X,Y,L,R";
    printf("setup_keymap %d %s\n", layout, text);
    // The closing NUL is written too, so either layout is 12 bytes: 11 characters and the NUL.
    bool ok = fwrite(text, 1, strlen(text) + 1, f) == strlen(text) + 1;
    // The stream is buffered, so a write that the driver refuses may show only when fclose flushes
    // it.
    if (fclose(f) != 0) ok = false;
    if (!ok) printf("setup_keymap: %s not written\n", path.c_str());
    return ok ? 0 : -1;
}

int compareDirentNames(const struct dirent** a, const struct dirent** b) {
    return strcasecmp((*a)->d_name, (*b)->d_name);
}

int compareStdStrings(const std::string& a, const std::string& b) {
    // Compares as C strings, so whatever follows a NUL byte inside a string is not seen.
    return strcmp(a.c_str(), b.c_str());
}
