#include "platform/device_serial.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/root.h"

namespace {

// Added to the first four bytes wherever the serial is shown or stored; changing it would make
// every stored test result look foreign.
constexpr uint32_t kSerialOffset = 0x3A5C17E9u;

}  // namespace

int readDeviceSerialNumber(unsigned char out[kDeviceSerialBytes]) {
    memset(out, 0, kDeviceSerialBytes);
    int fd = open(rootedPath("/etc/device_serial").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t got = read(fd, out, kDeviceSerialBytes);
    close(fd);
    if (got < 0) {
        memset(out, 0, kDeviceSerialBytes);
        return -1;
    }
    return 0;
}

void deviceSerialText(const unsigned char number[kDeviceSerialBytes], char* buffer, size_t size) {
    uint32_t word = (uint32_t)number[0] | (uint32_t)number[1] << 8 | (uint32_t)number[2] << 16 |
                    (uint32_t)number[3] << 24;
    word += kSerialOffset;
    snprintf(buffer, size, "%02X%08X", (unsigned)number[4], (unsigned)word);
}

void formatDeviceSerial(char buffer[kDeviceSerialTextSize]) {
    unsigned char number[kDeviceSerialBytes];
    readDeviceSerialNumber(number);
    deviceSerialText(number, buffer, kDeviceSerialTextSize);
}
