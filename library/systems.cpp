#include "library/systems.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "library/catalogue.h"
#include "platform/root.h"
#include "ui/lang.h"

std::vector<EmuInfo> builtinSystems;

namespace {

// The built-in systems in id order.
struct SystemEntry {
    int id;
    const char* romDir;  // console path, stored exactly so (PS has no trailing "/")
    const char* imgDir;
    int useswap, shortname, hidebios;
};
const SystemEntry kSystems[] = {
    {SYSTEM_ARCADE, "/mnt/SDCARD/Roms/ARCADE/", "/mnt/SDCARD/Imgs/ARCADE/", 1, 1, 0},
    {SYSTEM_NEOGEO, "/mnt/SDCARD/Roms/NEOGEO/", "/mnt/SDCARD/Imgs/NEOGEO/", 1, 1, 0},
    {SYSTEM_FC, "/mnt/SDCARD/Roms/FC/", "/mnt/SDCARD/Imgs/FC/", 0, 0, 0},
    {SYSTEM_SFC, "/mnt/SDCARD/Roms/SFC/", "/mnt/SDCARD/Imgs/SFC/", 0, 0, 1},
    {SYSTEM_GB, "/mnt/SDCARD/Roms/GB/", "/mnt/SDCARD/Imgs/GB/", 0, 0, 1},
    {SYSTEM_MD, "/mnt/SDCARD/Roms/MD/", "/mnt/SDCARD/Imgs/MD/", 0, 0, 1},
    {SYSTEM_GBA, "/mnt/SDCARD/Roms/GBA/", "/mnt/SDCARD/Imgs/GBA/", 0, 0, 1},
    {SYSTEM_MS, "/mnt/SDCARD/Roms/MS/", "/mnt/SDCARD/Imgs/MS/", 0, 0, 1},
    {SYSTEM_PCE, "/mnt/SDCARD/Roms/PCE/", "/mnt/SDCARD/Imgs/PCE/", 0, 0, 1},
    {SYSTEM_PS, "/mnt/SDCARD/Roms/PS", "/mnt/SDCARD/Imgs/PS", 1, 0, 0},
};
// OTHER has a ROM folder but no image folder and no list of its own.
const SystemEntry kOther = {SYSTEM_OTHER, "/mnt/SDCARD/Roms/OTHER", "", 0, 0, 0};

// The UI text that labels each window type.
struct TypeLabel {
    int type;
    int textId;
};
const TypeLabel kTypeLabels[] = {
    {1, 0},   {2, 1},   {3, 2},   {4, 19},  {5, 3},   {6, 4},   {7, 5},
    {8, 6},   {9, 7},   {10, 9},  {11, 8},  {12, 11}, {13, 13}, {14, 12},
    {15, 14}, {16, 15}, {17, 16}, {18, 17}, {19, 18}, {21, 20},
};

// Extensions per system, tried in this order; the first prefix match decides, so GBA's ".gba"
// must come before GB's ".gb".
struct ExtensionTable {
    int id;
    const char* const* exts;  // with the dot, null-terminated
};
const char* const kSfcExts[] = {".smc", ".fig", ".sfc", ".gd3", ".gd7",
                                ".dx2", ".bsx", ".swc", nullptr};
const char* const kMdExts[] = {".gen", ".md", ".smd", ".32x", nullptr};
const char* const kMsExts[] = {".sms", ".rom", ".gg", ".sg", nullptr};
const char* const kFcExts[] = {".nes", ".fds", ".unf", ".unif", nullptr};
const char* const kGbaExts[] = {".gba", ".agb", ".gbz", nullptr};
const char* const kPsExts[] = {".pbp", ".iso", ".cue", nullptr};
const char* const kGbExts[] = {".gb", ".gbc", nullptr};
const char* const kPceExts[] = {".pce", nullptr};
const ExtensionTable kExtensionTables[] = {
    {SYSTEM_SFC, kSfcExts}, {SYSTEM_MD, kMdExts}, {SYSTEM_MS, kMsExts}, {SYSTEM_FC, kFcExts},
    {SYSTEM_GBA, kGbaExts}, {SYSTEM_PS, kPsExts}, {SYSTEM_GB, kGbExts}, {SYSTEM_PCE, kPceExts},
};

const SystemEntry* systemEntry(int id) {
    if (id >= kFirstSystemId && id <= kLastSystemId) return &kSystems[id - kFirstSystemId];
    if (id == SYSTEM_OTHER) return &kOther;
    return nullptr;
}

// An extension matches a table entry when it begins with the entry, ignoring case.
bool beginsWithNoCase(const char* text, const std::string& prefix) {
    return !prefix.empty() && strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

const char* systemLabel(int type) {
    for (const TypeLabel& t : kTypeLabels)
        if (t.type == type) return getLangString(t.textId);
    return nullptr;
}

const char* romDirOfSystem(int id) {
    const SystemEntry* e = systemEntry(id);
    return e ? e->romDir : nullptr;
}

const char* imgDirOfSystem(int id) {
    const SystemEntry* e = systemEntry(id);
    return e ? e->imgDir : nullptr;
}

void loadBuiltinSystems() {
    builtinSystems.clear();
    for (const SystemEntry& s : kSystems) {
        EmuInfo info;
        info.label = systemLabel(s.id);
        info.rompath = rootedPath(s.romDir);
        info.imgpath = rootedPath(s.imgDir);
        // The second partition's gamelists are not known this early, so built-in systems carry
        // none and their lists come from the folder scan.
        info.useswap = s.useswap;
        info.shortname = s.shortname;
        info.hidebios = s.hidebios;
        printf("label %s, rompath %s, imgpath %s\n", info.label.c_str(), info.rompath.c_str(),
               info.imgpath.c_str());
        builtinSystems.push_back(info);
    }
}

int systemTypeOfFile(const char* name) {
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return -1;
    for (const ExtensionTable& t : kExtensionTables)
        for (const char* const* e = t.exts; *e; e++)
            if (strncasecmp(dot, *e, strlen(*e)) == 0) return t.id;
    return -1;
}

int findCustomEmulator(const char* name) {
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return -1;
    for (size_t i = 0; i < customEmulators.size(); i++)
        for (const std::string& token : customEmulators[i].extlist)
            if (beginsWithNoCase(dot + 1, token)) return (int)i;
    return -1;
}
