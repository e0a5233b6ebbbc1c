// Host stand-in for the console's shared key memory: six integer slots shared with the console's
// other programs through POSIX shared memory.
#pragma once

enum KeyShmSlot {
    KEYSHM_VOLUME = 0,
    KEYSHM_BRIGHTNESS = 1,
    KEYSHM_KEYMAP = 2,
    KEYSHM_MUTE = 3,
    KEYSHM_VOLUME_CHANGED = 4,
    KEYSHM_BGM_VOLUME = 5,
    KEYSHM_SLOT_COUNT = 6,
};

struct KeyShm {
    int fd = -1;
    void* block = nullptr;
};

int InitKeyShm(KeyShm* handle);
int GetKeyShm(KeyShm* handle, int slot);
int SetKeyShm(KeyShm* handle, int slot, int value);
int UninitKeyShm(KeyShm* handle);

// The shared-memory object's name; one per file-system root, so parallel test roots never meet.
const char* keyShmName();

// The launcher's one handle, attached at start-up and released at shutdown.
extern KeyShm keyShm;
