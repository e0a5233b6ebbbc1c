#include "platform/keybox.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/root.h"

namespace {

constexpr int kMagic = 0x4b455942;  // "KEYB": the block has been given its defaults
const int kDefaults[KEYSHM_SLOT_COUNT] = {20, 10, 0, 0, 0, 8};

struct Block {
    std::atomic<int> magic;
    std::atomic<int> slots[KEYSHM_SLOT_COUNT];
};
static_assert(std::atomic<int>::is_always_lock_free, "slots are shared between processes");

Block* blockOf(KeyShm* h) {
    return h ? static_cast<Block*>(h->block) : nullptr;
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
    if (handle->block) return 0;
    int fd = shm_open(keyShmName(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
        perror("keybox shm_open");
        return -1;
    }
    if (ftruncate(fd, sizeof(Block)) != 0) {
        perror("keybox ftruncate");
        close(fd);
        return -1;
    }
    void* p = mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        perror("keybox mmap");
        close(fd);
        return -1;
    }
    handle->fd = fd;
    handle->block = p;
    Block* b = static_cast<Block*>(p);
    int expected = 0;
    // The first program to attach gives the slots their defaults; a fresh object reads as zeros.
    if (b->magic.compare_exchange_strong(expected, -1)) {
        for (int i = 0; i < KEYSHM_SLOT_COUNT; i++) b->slots[i].store(kDefaults[i]);
        b->magic.store(kMagic);
    }
    return 0;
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
    munmap(handle->block, sizeof(Block));
    close(handle->fd);
    handle->block = nullptr;
    handle->fd = -1;
    return 0;
}

KeyShm keyShm;
