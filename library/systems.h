// The built-in game systems, the labels of the window types and the file types of each system.
#pragma once
#include <string>
#include <vector>

// One emulator: a built-in system or a custom emulator from the SD card.
struct EmuInfo {
    std::string label;     // display name; also the key prefix of its list caches
    std::string icon;      // carousel icon, not focused (custom emulators only)
    std::string iconsel;   // carousel icon, focused (custom emulators only)
    std::string launch;    // launch script (custom emulators only)
    std::string rompath;   // folder of the game files
    std::string imgpath;   // folder of the thumbnails
    std::string gamelist;  // gamelist XML imported into an empty database; empty when none
    int useswap = 0;       // the games need the swap file
    int shortname = 0;     // file names are arcade short names
    int hidebios = 0;      // the folder scan hides "[BIOS]" files
    std::vector<std::string> extlist;  // extensions without the dot (custom emulators only)
};

// System ids: the window type of each built-in system's list.
enum SystemId {
    SYSTEM_ARCADE = 5,
    SYSTEM_NEOGEO = 6,
    SYSTEM_FC = 7,
    SYSTEM_SFC = 8,
    SYSTEM_GB = 9,
    SYSTEM_MD = 10,
    SYSTEM_GBA = 11,
    SYSTEM_MS = 12,
    SYSTEM_PCE = 13,
    SYSTEM_PS = 14,
    SYSTEM_OTHER = 15,
};
constexpr int kFirstSystemId = SYSTEM_ARCADE;
constexpr int kLastSystemId = SYSTEM_PS;

// The ten built-in systems, system id n at index n - 5; filled once at start-up. Their folders
// are rooted when the table is built.
extern std::vector<EmuInfo> builtinSystems;

void loadBuiltinSystems();
// The label of a window type in the current language, or null for a type without one.
const char* systemLabel(int type);
// The console folders of a system id (5 to 15), or null; the caller roots them where it opens them.
const char* romDirOfSystem(int id);
const char* imgDirOfSystem(int id);
// The built-in system id a file belongs to by its extension, or -1.
int systemTypeOfFile(const char* name);
// The index in customEmulators of the first emulator that opens the file, or -1.
int findCustomEmulator(const char* name);
