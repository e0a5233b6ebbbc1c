// Starting a game or an app: the one command line written to "/tmp/cmd_to_run.sh" for the
// process that runs the launcher, the loading notice, the swap requirement, the key driver's
// button layout and the recent entry.
#pragma once
#include <dirent.h>

#include <string>

#include "library/systems.h"

constexpr size_t kCommandMax = 2047;  // longest command line, in bytes
constexpr size_t kHomeMax = 255;      // longest home folder

// The console path of the command file.
extern const char* const kCommandFile;
// The key driver's button-layout file.
extern const char* const kButtonConfigFile;

// Replaces the command file with the command (temporary file, then rename). 0 when the new
// file is in place; -1 (and a log line) when not, or when the command is too long.
int writeCommandFile(const std::string& command);
// The entry of every launch of a game, and of the stress test.
int writeCommand(const std::string& command);

// The one way a launch that cannot happen ends: the log line (none when empty), then the "load
// fail" notice. Only the layer that refuses calls it; its callers pass the -1 on, so the player
// sees the notice once. Always -1.
int refuseLaunch(const std::string& logLine);

// A game of a built-in system (type 5..14): 3 when the command was written, -1 otherwise.
int launchRom(const std::string& label, const std::string& romPath, const std::string& imgPath,
              int type);
// A game of a custom emulator, through its launch script: 3 or -1.
int launchWithEmulatorScript(const std::string& label, const EmuInfo& emu,
                             const std::string& romPath, const std::string& imgPath, int type);
// An app given by its label and launch path: 3 or -1.
int launchAppPath(const std::string& label, const std::string& launch, int type);
// The built-in system whose ROM folder (as stored) begins the ROM path, byte for byte; -1 for none.
int systemOfRomPath(const std::string& romPath);
// A row of the global search: through the emulator's script when it has one, else as a game of
// the system whose folder holds the ROM (none starts nothing). 3 or -1.
int launchSearchResult(const std::string& label, const EmuInfo* emu, const std::string& romPath,
                       const std::string& imgPath);
// An app of the catalogue: 3 or -1.
struct AppInfo;
int launchApp(const AppInfo& app, int type);
// Writes the button layout (1: "B,Y,A,X,L,R", else "A,B,X,Y,L,R") to the key driver: 0, or -1
// when the driver's file cannot be written.
int setup_keymap(int layout);
// The file name of a path without its ".zip" (in any case) and what follows; false when the
// name holds no ".zip" or is too long.
bool zipBaseName(const std::string& path, std::string& name);
// The command line of a built-in system's game for a home folder, or "" for a type without one
// or a line that would be too long.
std::string builtinCommand(int type, const std::string& home, const std::string& romPath,
                           const std::string& archive);

// Orderings for sorts, strcmp-like: entries by name in any case; strings byte by byte.
int compareDirentNames(const struct dirent** a, const struct dirent** b);
int compareStdStrings(const std::string& a, const std::string& b);
