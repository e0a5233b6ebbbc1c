// Busy screens: the loading animation a thread draws while the main thread does slow work.
#pragma once
#include <atomic>

struct ScanProgress {
    std::atomic<int> busy{0};
    std::atomic<int> done{0};
    std::atomic<int> total{0};
};
extern ScanProgress scanProgress;

// Start-up busy screen; runs until scanProgress.busy is 0.
int loadingThread(void* unused);
