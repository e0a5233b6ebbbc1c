/*
 * Checks a small block of integer slots in POSIX shared memory: how it gets its defaults, how
 * leftovers are mended and which indexes count. A marker word in front of the slots says whether
 * their values are published. Several tests build the object by hand in a chosen state, open it
 * with InitKeyShm and compare what GetKeyShm returns. InitKeyShm gives 0 for a shared block and 1
 * when it falls back to slots of its own.
 */
#include "platform/keybox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "runtime/settings.h"
#include "tests/test_support.h"

namespace {

const int kDefaults[KEYSHM_SLOT_COUNT] = {20, 10, 0, 0, 0, 8};

// The block as another program of the console sees it: a marker, then the six slots.
struct RawBlock {
    int marker;
    int slots[KEYSHM_SLOT_COUNT];
};

// Makes the shared object by hand, as a program that created it and stopped where it stopped.
class RawKeyMemory {
  public:
    // O_EXCL makes this fail if the object exists already, and made() then returns false. A size
    // of 0 leaves the object empty and block() null; otherwise ftruncate fills it with zeros, so
    // the marker starts at 0.
    explicit RawKeyMemory(off_t size = sizeof(RawBlock)) {
        mFd = shm_open(keyShmName(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (mFd >= 0 && size > 0 && ftruncate(mFd, size) == 0) {
            void* p = mmap(nullptr, sizeof(RawBlock), PROT_READ | PROT_WRITE, MAP_SHARED, mFd, 0);
            if (p != MAP_FAILED) mBlock = static_cast<RawBlock*>(p);
        }
    }
    // Only the mapping and the descriptor go. The named object stays, and the last test relies on
    // that to open it afterwards.
    ~RawKeyMemory() {
        if (mBlock) munmap(mBlock, sizeof(RawBlock));
        if (mFd >= 0) close(mFd);
    }
    bool made() const { return mFd >= 0; }
    RawBlock* block() { return mBlock; }

  private:
    int mFd = -1;
    RawBlock* mBlock = nullptr;
};

std::string slotsOf(KeyShm* h) {
    std::string out;
    for (int i = 0; i < KEYSHM_SLOT_COUNT; i++) out += std::to_string(GetKeyShm(h, i)) + " ";
    return out;
}

std::string defaultsText() {
    std::string out;
    for (int v : kDefaults) out += std::to_string(v) + " ";
    return out;
}

TEST(KeyMemory, WithoutSharedMemoryOwnSlotsKeepTheSettings) {
    TempRoot root;
    // A folder where the object should be: shm_open cannot create or open it.
    std::string inTheWay = std::string("/dev/shm") + keyShmName();
    ASSERT_EQ(0, ::mkdir(inTheWay.c_str(), 0700));
    root.mkdir("/mnt");
    KeyShm h;
    testing::internal::CaptureStdout();
    int result = InitKeyShm(&h);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, result);
    EXPECT_NE(std::string::npos, out.find("key memory not shared")) << out;
    EXPECT_EQ(defaultsText(), slotsOf(&h)) << "never zeros";
    SetKeyShm(&h, KEYSHM_VOLUME, 5);
    SetKeyShm(&h, KEYSHM_BRIGHTNESS, 3);
    EXPECT_EQ(5, GetKeyShm(&h, KEYSHM_VOLUME));
    ASSERT_TRUE(save_system_settings(&h, nullptr));
    std::string saved = root.read("/mnt/system.json");
    EXPECT_NE(std::string::npos, saved.find("\"vol\":\t5")) << saved;
    EXPECT_NE(std::string::npos, saved.find("\"brightness\":\t3")) << saved;
    EXPECT_EQ(0, UninitKeyShm(&h));
    // After UninitKeyShm the handle reads 0, not the 5 set above.
    EXPECT_EQ(0, GetKeyShm(&h, KEYSHM_VOLUME));
    ::rmdir(inTheWay.c_str());
}

TEST(KeyMemory, SecondProcessWaitsUntilTheDefaultsArePublished) {
    TempRoot root;
    RawKeyMemory raw;
    ASSERT_TRUE(raw.made() && raw.block());
    // Set before fork, so the child cannot come across the block while its marker is still 0.
    raw.block()->marker = kKeyShmBeingWritten;
    pid_t child = fork();
    if (child == 0) {
        KeyShm b;
        InitKeyShm(&b);
        int seen = GetKeyShm(&b, KEYSHM_VOLUME);
        UninitKeyShm(&b);
        // The value travels as the exit status, which holds 0 to 255. _exit also skips the
        // destructors and exit handlers that belong to the parent.
        _exit(seen);
    }
    // The creator is still writing: its values appear only with the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int i = 0; i < KEYSHM_SLOT_COUNT; i++) raw.block()->slots[i] = kDefaults[i];
    // 7 is none of the defaults, so a child that stopped waiting and wrote the defaults cannot
    // pass.
    raw.block()->slots[KEYSHM_VOLUME] = 7;
    // The marker goes last: the release store makes the slots visible to a reader that loads the
    // published marker with acquire order.
    __atomic_store_n(&raw.block()->marker, kKeyShmPublished, __ATOMIC_RELEASE);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(7, WEXITSTATUS(status)) << "read before the creator published, or took it over";
}

TEST(KeyMemory, BlocksLeftByEarlierProcessesAreMended) {
    // In the out-of-range row {-1, 99, -1, 5, 123, 21} becomes 20 10 0 0 123 8: each refused value
    // turns into its own slot's default, while 123 in the fifth slot is kept. In the row whose
    // writer is gone the marker never changes by itself, so InitKeyShm has to end its wait on its
    // own.
    struct Case {
        const char* what;
        off_t size;
        int marker;
        RawBlock values;  // the marker field unused
        const char* expected;
    } cases[] = {
        {"never sized", 0, 0, {}, "20 10 0 0 0 8 "},
        {"created, nothing written", sizeof(RawBlock), 0, {}, "20 10 0 0 0 8 "},
        {"being written, its writer gone",
         sizeof(RawBlock),
         kKeyShmBeingWritten,
         {0, {20, 10}},
         "20 10 0 0 0 8 "},
        {"unknown marker", sizeof(RawBlock), 777, {0, {1, 2, 1, 1, 1, 3}}, "20 10 0 0 0 8 "},
        {"published, values out of range",
         sizeof(RawBlock),
         kKeyShmPublished,
         {0, {-1, 99, -1, 5, 123, 21}},
         "20 10 0 0 123 8 "},
        {"published, values in range",
         sizeof(RawBlock),
         kKeyShmPublished,
         {0, {3, 0, 1, 1, 0, 15}},
         "3 0 1 1 0 15 "},
    };
    for (const Case& c : cases) {
        TempRoot root;
        RawKeyMemory raw(c.size);
        ASSERT_TRUE(raw.made()) << c.what;
        if (raw.block()) {
            *raw.block() = c.values;
            // The copy above also overwrites the marker with the 0 from values, so the real one
            // has to come second.
            raw.block()->marker = c.marker;
        }
        KeyShm h;
        EXPECT_EQ(0, InitKeyShm(&h)) << c.what;
        EXPECT_EQ(c.expected, slotsOf(&h)) << c.what;
        UninitKeyShm(&h);
        // A fresh handle shows whether the corrected values reached the shared block or stayed in
        // the first handle.
        KeyShm again;
        InitKeyShm(&again);
        EXPECT_EQ(c.expected, slotsOf(&again)) << c.what << ": the block itself was mended";
        UninitKeyShm(&again);
    }
}

TEST(KeyMemory, SlotsBeyondTheTableAreNotThere) {
    TempRoot root;
    KeyShm shared, local;
    ASSERT_EQ(0, InitKeyShm(&shared));
    {
        TempRoot other;  // a second root whose object name is blocked by a folder
        std::string inTheWay = std::string("/dev/shm") + keyShmName();
        ASSERT_EQ(0, ::mkdir(inTheWay.c_str(), 0700));
        ASSERT_EQ(1, InitKeyShm(&local));
        ::rmdir(inTheWay.c_str());
    }
    // Both kinds of storage have to keep the same bounds: writes to 6 and -1 return -1 and reads
    // give 0, while 5 is the last valid index.
    for (KeyShm* h : {&shared, &local}) {
        EXPECT_EQ(-1, SetKeyShm(h, KEYSHM_SLOT_COUNT, 99));
        EXPECT_EQ(0, GetKeyShm(h, KEYSHM_SLOT_COUNT)) << "one past the last slot";
        EXPECT_EQ(-1, SetKeyShm(h, -1, 99));
        EXPECT_EQ(0, GetKeyShm(h, -1));
        EXPECT_EQ(0, SetKeyShm(h, KEYSHM_SLOT_COUNT - 1, 12));
        EXPECT_EQ(12, GetKeyShm(h, KEYSHM_SLOT_COUNT - 1));
    }
    UninitKeyShm(&shared);
    UninitKeyShm(&local);
}

TEST(KeyMemory, TheIntAfterTheLastSlotOfALargerBlockIsNoSlot) {
    TempRoot root;
    {
        // A block another program made larger, with a value right after the sixth slot.
        RawKeyMemory raw(sizeof(RawBlock) + sizeof(int));
        ASSERT_TRUE(raw.block());
        for (int i = 0; i < KEYSHM_SLOT_COUNT; i++) raw.block()->slots[i] = kDefaults[i];
        raw.block()->marker = kKeyShmPublished;
        int fd = shm_open(keyShmName(), O_RDWR, 0666);
        ASSERT_GE(fd, 0);
        const int past = 77;
        // The mapping in raw covers only the marker and the six slots, so the extra int goes in
        // through a descriptor, at the offset right after them.
        ASSERT_EQ((ssize_t)sizeof past, pwrite(fd, &past, sizeof past, sizeof(RawBlock)));
        close(fd);
    }
    KeyShm h;
    ASSERT_EQ(0, InitKeyShm(&h));
    EXPECT_EQ(0, GetKeyShm(&h, KEYSHM_SLOT_COUNT));
    EXPECT_EQ(-1, SetKeyShm(&h, KEYSHM_SLOT_COUNT, 99));
    UninitKeyShm(&h);
    int fd = shm_open(keyShmName(), O_RDONLY, 0);
    int after = 0;
    ASSERT_GE(fd, 0);
    EXPECT_EQ((ssize_t)sizeof after, pread(fd, &after, sizeof after, sizeof(RawBlock)));
    close(fd);
    EXPECT_EQ(77, after) << "nothing was written past the slots";
}

}  // namespace
