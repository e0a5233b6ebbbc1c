// The launcher: start-up and shutdown in their order, with every layer's part plugged in.
#include "app/startup.h"
#include "library/catalogue.h"
#include "library/pinyin.h"
#include "library/recent_list.h"
#include "library/romdb_build.h"
#include "library/saved_state.h"
#include "library/systems.h"
#include "platform/keybox.h"
#include "runtime/storage.h"
#include "screens/game_detail.h"
#include "screens/menu_window.h"
#include "screens/settings_page.h"
#include "ui/busy_screen.h"
#include "ui/window.h"

namespace {

// Registered in main as the stack saver, so one call writes both the windows and the folder
// positions and the two stay in step.
void saveStackAndPositions(WindowStack& stack) {
    saveWindows(stack, "/tmp/state.json");
    saveFolderPositions(folderPositions);
}

}  // namespace

int main(int argc, char** argv) {
    setStackSaver(saveStackAndPositions);
    setRootWindowMaker(makeRootWindow);
    setRestoredWindowMaker(makeRestoredWindow);
    setBusyTitleSource(systemLabel);
    setCustomRomFolderLister(romFoldersToClear);
    StartupSteps steps;
    steps.loadThemes = [] { loadThemes(themes, "/mnt/SDCARD/Themes"); };
    steps.findTheme = [](const char* dir) { return findThemeByDir(themes, dir); };
    steps.setupSortFolder = setupSortFolder;
    steps.initPinyinMap = initPinyinMap;
    steps.loadRecentList = [] { loadRecentList(&recentList); };
    steps.loadCatalogue = [] {
        loadEmus(customEmulators, "/mnt/SDCARD/Emus");
        loadApps(apps, "/mnt/SDCARD/Apps");
    };
    steps.loadBuiltinSystems = loadBuiltinSystems;
    steps.applySavedSettings = [] { applySavedSettings(&keyShm); };
    steps.restoreWindows = restoreWindows;
    steps.loadFolderPositions = [] { loadFolderPositions(folderPositions); };
    steps.saveRecentList = [] { saveRecentList(&recentList); };
    return runLauncher(argc, argv, steps);
}
