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

// The block every attached program sees: a marker int, then the slots. Only a block whose marker
// reads kKeyShmPublished is read; its creator writes kKeyShmBeingWritten while it fills in the
// defaults.
constexpr int kKeyShmPublished = 0x4b455942;  // "KEYB"
constexpr int kKeyShmBeingWritten = -1;

struct KeyShm {
    int fd = -1;
    void* block = nullptr;
    // The slots live in this process only: the shared block could not be had.
    bool local = false;
};

// Attaches to the shared block (creating it with the defaults when it is new, finishing one left
// half-written, putting slots outside their ranges back to their defaults). Returns 0, or 1 when
// only slots of this process with the defaults could be given, or -1 without a handle.
int InitKeyShm(KeyShm* handle);
// The slot's value; 0 for a slot out of range or a handle not attached.
int GetKeyShm(KeyShm* handle, int slot);
int SetKeyShm(KeyShm* handle, int slot, int value);
int UninitKeyShm(KeyShm* handle);

// The shared-memory object's name; one per file-system root, so parallel test roots never meet.
const char* keyShmName();

// The launcher's one handle, attached at start-up and released at shutdown.
extern KeyShm keyShm;
