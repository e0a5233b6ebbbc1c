#include "runtime/clock.h"

#include <sys/time.h>

#include <cstdint>

int getTickMs() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Unsigned arithmetic wraps where signed arithmetic would overflow.
    uint32_t ms = (uint32_t)tv.tv_sec * 1000u + (uint32_t)(tv.tv_usec / 1000);
    return (int)ms;
}
