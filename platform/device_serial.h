// The console's 5-byte device serial number and the ten-digit text shown and stored for it. On
// the host the number is the first 5 bytes of the file "/etc/device_serial" under the root.
#pragma once
#include <cstddef>

constexpr size_t kDeviceSerialBytes = 5;
constexpr size_t kDeviceSerialTextSize = 16;

// Fills out with the serial number; bytes the platform does not give are 0. Returns 0, or -1
// when the number could not be read at all.
int readDeviceSerialNumber(unsigned char out[kDeviceSerialBytes]);
// The serial text of a serial number: "%02X%08X" of byte 4 and of bytes 0 to 3 read as a
// little-endian word plus a fixed offset.
void deviceSerialText(const unsigned char number[kDeviceSerialBytes], char* buffer, size_t size);
// The text of this device's serial number into a buffer of 16 bytes.
void formatDeviceSerial(char buffer[kDeviceSerialTextSize]);
