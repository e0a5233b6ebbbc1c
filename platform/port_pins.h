// Port E of the board's PIO block. The console build maps the block from "/dev/mem"; the host keeps
// the same two pages in a register file under the root ("/dev/pio_block", 8192 bytes).
#pragma once
#include <cstdint>

// Offsets from the port block's physical address 0x01C20800.
constexpr unsigned kPortEConfig0 = 0x90;
constexpr unsigned kPortEData = 0xA0;

// A mapping of the port block, undone when it goes out of scope.
class PortBlock {
  public:
    PortBlock() = default;
    ~PortBlock();
    PortBlock(const PortBlock&) = delete;
    PortBlock& operator=(const PortBlock&) = delete;

    // Opens and maps the block; false when it cannot be opened or mapped.
    bool open();
    uint32_t read(unsigned offset) const;
    void write(unsigned offset, uint32_t value);

  private:
    int mFd = -1;
    void* mMap = nullptr;
    volatile uint8_t* mBlock = nullptr;
};
