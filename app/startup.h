// Start-up pieces that main calls in order, and the way out.
#pragma once

// Puts quorin_show=no into the environment and closes audio, fonts and SDL; ends the process
// when status is not 0.
void quitProgram(int status);
void checkSwapAtStartup();

#include "ui/window.h"

struct ThemeInfo;

// The steps of start-up and shutdown that belong to the layers above the toolkit; main fills
// them in. A null step is skipped.
struct StartupSteps {
    void (*loadThemes)() = nullptr;
    const ThemeInfo* (*findTheme)(const char* dir) = nullptr;
    // The card's folder for the temporary files of large list builds, made beside the SD-card
    // folders.
    void (*setupSortFolder)() = nullptr;
    void (*initPinyinMap)() = nullptr;
    void (*loadRecentList)() = nullptr;
    void (*loadCatalogue)() = nullptr;
    void (*loadBuiltinSystems)() = nullptr;
    void (*applySavedSettings)() = nullptr;
    int (*restoreWindows)(WindowStack& stack) = nullptr;
    void (*loadFolderPositions)() = nullptr;
    void (*saveRecentList)() = nullptr;
    // Told the name of every step as it runs, in order.
    void (*trace)(const char* step) = nullptr;
};

// The whole run: start-up in order, the main loop, shutdown in order. Returns main's status.
int runLauncher(int argc, char** argv, const StartupSteps& steps);
