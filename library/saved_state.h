// The saved window stack and the per-folder list positions.
#pragma once
#include "ui/window.h"

int restoreWindows(WindowStack& stack);
void saveWindows(WindowStack& stack, const char* path);
void loadFolderPositions();
void saveFolderPositions();
