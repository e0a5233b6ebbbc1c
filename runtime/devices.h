// Volume, backlight, port pins and the CPU, memory and battery probes.
#pragma once
#include <cstdint>
#include <vector>

// The device id of the second sound output "/dev/dsp1".
constexpr int kSecondAudioDevice = 2;
// 1 when the audio device with this id is present; only the second output is probed.
int is_audio_device_present(int device);

// Start-up and shutdown hooks; there is nothing to set up.
int init_hardware_stub();
int deinit_hardware_stub();

// Sets one card's volume control from a level 0..20 (clamped). 0 when set, -1 when the card or
// its control cannot be reached or the write fails.
int set_mixer_volume(int card, int level);
// The speaker, then the second output when it is present. 0 when every card reached was set.
int set_volume(int level);
// The speaker's level 0..20; 0 when the mixer cannot be read.
int get_volume();
// Sets the backlight from a level 0..10 (clamped). 0 when set, -1 when it was not.
int setLCDBrightness(int level);
// 0 to 3 from the pins PE7 and PE9; 3 when the port cannot be reached.
int get_usb_power_state();
// Puts pin PE6 back into function 3.
void restore_pe6_function();
float getCpuMHz();
int getMemoryMB();
int getBatteryCapacity();
// The battery ADC value smoothed over the last ten readings; each call adds one reading.
int getBatteryADC();
// getBatteryADC that also gives the reading it added.
int sampleBatteryADC(int* reading);

// The value tables behind the functions above.
// The raw control value of a card for a volume level (clamped to 0..20).
int mixerRawValue(int card, int level);
// The volume level of the speaker's raw control value.
int volumeLevelFromRaw(int raw);
// The display driver's backlight value for a level (clamped to 0..10).
int backlightValue(int level);
// The USB power state for the port E data register.
int usbPowerStateFromData(uint32_t data);
// The configuration register with PE6 in function 3, when PE0's bit asks for it; the register
// unchanged otherwise.
uint32_t restoredPe6Config(uint32_t config);
// The trimmed mean of the battery readings, oldest first.
int smoothBatteryReadings(const std::vector<int>& readings);
// Total memory in MiB, brought to a multiple of 32, from the text of "/proc/meminfo".
int memoryMBFromMeminfo(const char* text);
// Twice the number on the third line of "/proc/cpuinfo".
float cpuMHzFromCpuinfo(const char* text);
