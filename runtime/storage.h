// The SD card, the second partition of a system card and the swap file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Used and total size of "/mnt/SDCARD" as "3G/29G"; "unmounted" for a card below 256 MiB,
// "umounted" when its file system cannot be read.
std::string getSDCardSpaceText();
// Free MiB of "/mnt/SDCARD", 0 when unreadable or below 256 MiB.
int getSDCardFreeMB();
// The text of getSDCardSpaceText for a file system's total and free bytes.
std::string sdCardSpaceText(uint64_t total, uint64_t free);

// 1 when "/proc/mounts" (read to its end) has a file system mounted exactly at mountPoint.
int isMounted(const char* mountPoint);
// The same test over the text of a mount table.
bool mountTableHas(const std::string& table, const std::string& mountPoint);
int isSDCardMounted();
// 1 when the system runs from SPI NAND flash.
int systemOnSPINand();
// 1 when the folder holds a regular file whose name begins with the first length characters
// of prefix, in any case; names beginning with "." are not looked at.
int fileExists(const char* folder, const char* prefix, int length);
// A card with two partitions and a file named KERNEL..., whose second partition holds more data.
int isSystemCard();
// Mounts the second partition at "/mnt/P2EXT" unless it is; 1 when mounted afterwards.
int mountP2EXT();
// Reads the per-system gamelist paths of the second partition; returns how many are held.
int initOtherPlatformSDCardPath();
// A built-in system's (5..14) gamelist on the second partition; "" when there is none.
std::string getP2EXTXmlPath(int systemId);
// Copies the NEOGEO BIOS of the second partition into a folder where nothing has its name (a
// link there is never written through); the shell's status, or -1 when there is nothing to copy
// or the folder is none.
int copyNeogeoBios(const char* folder);

// The custom emulators' ROM folders, as their configurations name them.
using RomFolderLister = std::vector<std::string> (*)();
void setCustomRomFolderLister(RomFolderLister lister);
// Deletes the ROM-list databases without a shell: those beside the games of every ROM folder and,
// on a system card, "/mnt/P2EXT/.dbs" too. A ROM folder that is empty, relative, "/" or climbs
// with ".." is refused with a log line. Returns 1.
int removeAllDBFiles();
// Deletes the saved settings of two emulators; returns 1.
int resetEmulatorConfigs();
// Creates the card's folders and licence texts; a licence name already taken (a link too) is left
// alone, and a ROM folder that is no folder of its own (a link) gets none. 0, or -1 on a system
// card.
int setupSDCard();

constexpr int64_t kSwapFileBytes = 134217728;
// KiB of the first active swap area, 0 when none.
int64_t getSwapSize();
// Makes the swap file when it is not right and enables it: swapon's status, or -1 when no
// complete file could be made.
int setupSwapFile();
// The swap-file job of start-up and of a launch that needs swap: 1 when the file is made, 0
// without a card, -1 when it could not be enabled.
int createSwapFileJob(void* unused);
// 1 when the file's sha256sum line equals the checksum file.
int checkGameListSha256(const char* file, const char* checksumFile);
