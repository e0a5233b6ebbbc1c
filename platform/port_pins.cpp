/*
 * Maps the pages that hold the port registers and accesses them as 32-bit words. LAUNCHER_DEVICE
 * decides which file is opened; after that, both builds run the same mapping code. open() must
 * have returned true before read() or write(), since both go through the pointer it sets.
 */
#include "platform/port_pins.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/root.h"

namespace {

constexpr uint32_t kPioPhysical = 0x01C20800;
constexpr uint32_t kPageSize = 4096;
// mmap needs a page-aligned offset, so 0x01C20800 is rounded down to 0x01C20000, and open() adds
// the remaining 0x800 back.
constexpr uint32_t kMapBase = kPioPhysical & ~(kPageSize - 1);
constexpr uint32_t kMapLength = 2 * kPageSize;

#ifdef LAUNCHER_DEVICE
int openBlockFile(off_t* mapOffset) {
    *mapOffset = kMapBase;
    return ::open("/dev/mem", O_RDWR | O_SYNC);
}
#else
int openBlockFile(off_t* mapOffset) {
    *mapOffset = 0;
    int fd = ::open(rootedPath("/dev/pio_block").c_str(), O_RDWR);
    struct stat st;
    // Touching a mapping past the end of a short file would kill the program.
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_size < (off_t)kMapLength)) {
        ::close(fd);
        return -1;
    }
    return fd;
}
#endif

}  // namespace

bool PortBlock::open() {
    off_t mapOffset = 0;
    mFd = openBlockFile(&mapOffset);
    if (mFd < 0) return false;
    void* map = mmap(nullptr, kMapLength, PROT_READ | PROT_WRITE, MAP_SHARED, mFd, mapOffset);
    if (map == MAP_FAILED) {
        ::close(mFd);
        // Keeps the destructor from closing the descriptor a second time.
        mFd = -1;
        return false;
    }
    // Stored only on success: MAP_FAILED is not null, so the destructor would try to unmap it.
    mMap = map;
    mBlock = static_cast<volatile uint8_t*>(map) + (kPioPhysical - kMapBase);
    return true;
}

uint32_t PortBlock::read(unsigned offset) const {
    return *reinterpret_cast<volatile const uint32_t*>(mBlock + offset);
}

void PortBlock::write(unsigned offset, uint32_t value) {
    *reinterpret_cast<volatile uint32_t*>(mBlock + offset) = value;
}

PortBlock::~PortBlock() {
    if (mMap) munmap(mMap, kMapLength);
    if (mFd >= 0) ::close(mFd);
}
