#include "library/saved_state.h"

// Windows and positions are saved from a later step on; until then nothing is restored.
int restoreWindows(WindowStack&) {
    return 0;
}
void saveWindows(WindowStack&, const char*) {}
void loadFolderPositions() {}
void saveFolderPositions() {}
