// The peak memory counter every benchmark reports: the process's high-water mark of resident
// memory, as the kernel keeps it.
#pragma once
#include <cstdio>

// VmHWM of this process in KiB, -1 when /proc cannot tell.
inline long peakRssKb() {
    FILE* f = fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    if (f) fclose(f);
    return kb;
}
