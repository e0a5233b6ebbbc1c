#include "platform/backlight.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef LAUNCHER_DEVICE
#include <sys/ioctl.h>
#endif

#include "platform/root.h"

namespace {

#ifdef LAUNCHER_DEVICE
// The display driver's request that sets the backlight from the second word of its argument.
constexpr unsigned long kDispSetBrightness = 0x102;

int sendValue(int fd, int value) {
    uint32_t args[4] = {0, (uint32_t)value, 0, 0};
    return ioctl(fd, kDispSetBrightness, args) < 0 ? BACKLIGHT_REFUSED : BACKLIGHT_OK;
}
#else
int sendValue(int fd, int value) {
    std::string text = std::to_string(value) + "\n";
    if (ftruncate(fd, 0) != 0) return BACKLIGHT_REFUSED;
    ssize_t w = pwrite(fd, text.data(), text.size(), 0);
    return w == (ssize_t)text.size() ? BACKLIGHT_OK : BACKLIGHT_REFUSED;
}
#endif

}  // namespace

int backlightSetValue(int value) {
    // Never created: a missing driver must stay a failure.
    int fd = open(rootedPath("/dev/disp").c_str(), O_RDWR);
    if (fd < 0) return BACKLIGHT_NO_DEVICE;
    int result = sendValue(fd, value);
    int saved = errno;
    close(fd);
    errno = saved;
    return result;
}
