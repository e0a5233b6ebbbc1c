// The millisecond clock of key-repeat timing and database timings.
#pragma once

// Wall-clock milliseconds in wrapping 32-bit arithmetic: only differences between two values mean
// anything, taken as unsigned.
int getTickMs();
