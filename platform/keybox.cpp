#include "platform/keybox.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "platform/root.h"

namespace {

// Each slot: its default and the range the launcher uses it in.
struct SlotRule {
    int fallback, lowest, highest;
};
const SlotRule kSlotRules[KEYSHM_SLOT_COUNT] = {
    {20, 0, 20},                                                            // speaker volume
    {10, 0, 10},                                                            // backlight level
    {0, 0, 1},                                                              // button layout
    {0, 0, 1},                                                              // mute
    {0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()},  // volume changed
    {8, 0, 20},  // background-music volume
};

// How long an attacher waits for another program to publish a block it is creating.
constexpr auto kPublishWait = std::chrono::milliseconds(300);
constexpr auto kPublishPoll = std::chrono::milliseconds(2);

struct Block {
    std::atomic<int> marker;
    std::atomic<int> slots[KEYSHM_SLOT_COUNT];
};
static_assert(std::atomic<int>::is_always_lock_free, "slots are shared between processes");

Block* blockOf(KeyShm* h) {
    return h ? static_cast<Block*>(h->block) : nullptr;
}

void writeDefaults(Block* b) {
    for (int i = 0; i < KEYSHM_SLOT_COUNT; i++) b->slots[i].store(kSlotRules[i].fallback);
}

// A block that another program left with values the launcher never writes gets the defaults
// back in those slots; a value in range is left alone.
void checkRanges(Block* b) {
    for (int i = 0; i < KEYSHM_SLOT_COUNT; i++) {
        int v = b->slots[i].load();
        const SlotRule& r = kSlotRules[i];
        if (v >= r.lowest && v <= r.highest) continue;
        if (b->slots[i].compare_exchange_strong(v, r.fallback))
            printf("key memory slot %d held %d, set to %d\n", i, v, r.fallback);
    }
}

// Waits for the creator's size and publication; when neither comes in time, the creator is taken
// for dead and this process finishes the block.
void attachExisting(int fd, Block** out) {
    auto deadline = std::chrono::steady_clock::now() + kPublishWait;
    struct stat st;
    while (fstat(fd, &st) == 0 && st.st_size < (off_t)sizeof(Block) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPublishPoll);
    if (fstat(fd, &st) != 0 || st.st_size < (off_t)sizeof(Block)) {
        if (ftruncate(fd, sizeof(Block)) != 0) return;
    }
    void* p = mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return;
    Block* b = static_cast<Block*>(p);
    while (b->marker.load() != kKeyShmPublished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPublishPoll);
    int seen = b->marker.load();
    if (seen != kKeyShmPublished && b->marker.compare_exchange_strong(seen, kKeyShmBeingWritten)) {
        printf("key memory %s was left half-written (marker %d), giving it the defaults\n",
               keyShmName(), seen);
        writeDefaults(b);
        b->marker.store(kKeyShmPublished);
    }
    checkRanges(b);
    *out = b;
}

// Opens the shared block: created exclusively and published only once its defaults are in, or
// attached once another program has published it.
Block* attachShared(int* fdOut) {
    int fd = shm_open(keyShmName(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        if (ftruncate(fd, sizeof(Block)) != 0) {
            printf("keybox ftruncate: %s\n", strerror(errno));
            close(fd);
            shm_unlink(keyShmName());
            return nullptr;
        }
        void* p = mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            printf("keybox mmap: %s\n", strerror(errno));
            close(fd);
            shm_unlink(keyShmName());
            return nullptr;
        }
        Block* b = static_cast<Block*>(p);
        b->marker.store(kKeyShmBeingWritten);
        writeDefaults(b);
        b->marker.store(kKeyShmPublished);
        *fdOut = fd;
        return b;
    }
    if (errno != EEXIST) {
        printf("keybox shm_open %s: %s\n", keyShmName(), strerror(errno));
        return nullptr;
    }
    fd = shm_open(keyShmName(), O_RDWR, 0666);
    if (fd < 0) {
        printf("keybox shm_open %s: %s\n", keyShmName(), strerror(errno));
        return nullptr;
    }
    Block* b = nullptr;
    attachExisting(fd, &b);
    if (!b) {
        printf("keybox attach %s: %s\n", keyShmName(), strerror(errno));
        close(fd);
        return nullptr;
    }
    *fdOut = fd;
    return b;
}

}  // namespace

const char* keyShmName() {
    static std::string name;
    std::string root = fileSystemRoot();
    if (root.empty()) {
        name = "/quorin_keybox";
    } else {
        unsigned long hash = 5381;
        for (unsigned char c : root) hash = hash * 33 + c;
        char buf[64];
        snprintf(buf, sizeof buf, "/quorin_keybox_%lx", hash);
        name = buf;
    }
    return name.c_str();
}

int InitKeyShm(KeyShm* handle) {
    if (!handle) return -1;
    if (handle->block) return handle->local ? 1 : 0;
    int fd = -1;
    if (Block* b = attachShared(&fd)) {
        handle->fd = fd;
        handle->block = b;
        handle->local = false;
        return 0;
    }
    // Zeros would mean volume 0 and a dark screen, and the next save would keep them for good.
    printf("key memory not shared, this process keeps its own slots with the defaults\n");
    Block* b = new Block();
    writeDefaults(b);
    b->marker.store(kKeyShmPublished);
    handle->fd = -1;
    handle->block = b;
    handle->local = true;
    return 1;
}

int GetKeyShm(KeyShm* handle, int slot) {
    Block* b = blockOf(handle);
    if (!b || slot < 0 || slot >= KEYSHM_SLOT_COUNT) return 0;
    return b->slots[slot].load();
}

int SetKeyShm(KeyShm* handle, int slot, int value) {
    Block* b = blockOf(handle);
    if (!b || slot < 0 || slot >= KEYSHM_SLOT_COUNT) return -1;
    b->slots[slot].store(value);
    return 0;
}

int UninitKeyShm(KeyShm* handle) {
    if (!handle || !handle->block) return -1;
    if (handle->local) {
        delete blockOf(handle);
    } else {
        munmap(handle->block, sizeof(Block));
        close(handle->fd);
    }
    handle->block = nullptr;
    handle->fd = -1;
    handle->local = false;
    return 0;
}

KeyShm keyShm;
