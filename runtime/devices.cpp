/*
 * Turns user-facing levels into raw hardware values and raw readings into the numbers the launcher
 * uses. Volume goes through the mixer, brightness through the backlight driver, and pin state
 * through a short-lived PortBlock mapping; CPU, memory and battery figures are parsed from kernel
 * text files. The conversions are separate functions that touch no hardware, and the functions
 * that do touch it call them. The only state kept here between calls is the window of recent
 * battery readings, which has its own lock.
 */
#include "runtime/devices.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/backlight.h"
#include "platform/mixer.h"
#include "platform/port_pins.h"
#include "platform/probes.h"
#include "platform/root.h"

namespace {

constexpr int kMaxVolumeLevel = 20;

// The volume control of each sound card.
struct MixerCard {
    int control;   // position in the card's control list
    int channels;  // channels written
    int rawMax;    // raw value of the top level
};
const MixerCard kSpeaker = {22, 1, 63};
const MixerCard kSecondOutput = {5, 2, 175};

// Card 0 is the speaker; any other card is the second output.
const MixerCard& mixerCard(int card) {
    return card == 0 ? kSpeaker : kSecondOutput;
}

// Backlight value per level 0..10; the two top steps are twice as large.
const int kBacklightValues[] = {70, 73, 76, 79, 82, 85, 88, 91, 94, 124, 130};
// The last valid index, 10 for the eleven values, so the clamp follows when the table changes
// length.
constexpr int kMaxBrightnessLevel = sizeof kBacklightValues / sizeof kBacklightValues[0] - 1;

constexpr uint32_t kPinPE7 = 1u << 7;
constexpr uint32_t kPinPE9 = 1u << 9;
// USB power state by (PE7 high, PE9 high): PE7 low means charging whatever PE9 says.
const int kUsbPowerStates[2][2] = {{2, 2}, {1, 0}};

// PE6's function is the four-bit field in bits 24 to 27 of the configuration register.
constexpr uint32_t kPe6FunctionMask = 0xFu << 24;
constexpr uint32_t kPe6Function3 = 3u << 24;

constexpr size_t kBatteryWindow = 10;
constexpr size_t kProbeTextLimit = 15;

int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A sysfs number of at most 15 characters; 0 when the file is missing or holds none that fits.
int readSysfsNumber(const char* consolePath) {
    std::string text;
    // The result can be ignored: a failed open leaves the text empty, which strtol turns into 0.
    readSystemFile(consolePath, kProbeTextLimit, text);
    long v = strtol(text.c_str(), nullptr, 10);
    return v < INT_MIN || v > INT_MAX ? 0 : (int)v;
}

// A sliding window of the latest ten readings. One lock covers adding, trimming and averaging, so
// threads that sample at the same time each get a mean of a consistent window.
class BatteryReadings {
  public:
    int add(int reading) {
        std::lock_guard<std::mutex> lock(mMutex);
        mReadings.push_back(reading);
        if (mReadings.size() > kBatteryWindow) mReadings.pop_front();
        return smoothBatteryReadings(std::vector<int>(mReadings.begin(), mReadings.end()));
    }

  private:
    std::mutex mMutex;
    std::deque<int> mReadings;
};

BatteryReadings batteryReadings;

}  // namespace

int init_hardware_stub() {
    return 0;
}
int deinit_hardware_stub() {
    return 0;
}

int mixerRawValue(int card, int level) {
    // Multiplies before dividing to keep precision, and rounds down: level 10 gives 10 * 63 / 20 =
    // 31 on the speaker and 10 * 175 / 20 = 87 on the second output.
    return clampInt(level, 0, kMaxVolumeLevel) * mixerCard(card).rawMax / kMaxVolumeLevel;
}

int volumeLevelFromRaw(int raw) {
    return clampInt(raw, 0, kSpeaker.rawMax) * kMaxVolumeLevel / kSpeaker.rawMax;
}

int set_mixer_volume(int card, int level) {
    const MixerCard& mc = mixerCard(card);
    int raw = mixerRawValue(card, level);
    // Every channel written gets the same raw value: one for the speaker, two for the second
    // output.
    int r = activeMixer().setControl(card, mc.control, std::vector<int>(mc.channels, raw));
    switch (r) {
        case MIXER_OK:
            printf("set card %d ctl %d to %d\n", card, mc.control, raw);
            return 0;
        case MIXER_NO_CARD:
            printf("fail to open mixer %d\n", card);
            return -1;
        case MIXER_NO_CONTROL:
            printf("fail to open mixer %d ctl %d\n", card, mc.control);
            return -1;
        default:
            printf("fail to set card %d ctl %d to %d\n", card, mc.control, raw);
            return -1;
    }
}

int set_volume(int level) {
    int result = set_mixer_volume(0, level);
    // The second output is device id 2 but mixer card 1. It is set even when the speaker failed,
    // and a failure of either one makes the result -1.
    if (is_audio_device_present(2) > 0 && set_mixer_volume(1, level) != 0) result = -1;
    return result;
}

int get_volume() {
    int raw = 0;
    if (activeMixer().getControl(0, kSpeaker.control, 0, &raw) != MIXER_OK) return 0;
    return volumeLevelFromRaw(raw);
}

int backlightValue(int level) {
    return kBacklightValues[clampInt(level, 0, kMaxBrightnessLevel)];
}

int setLCDBrightness(int level) {
    int value = backlightValue(level);
    printf("setLCDBrightness %d\n", value);
    switch (backlightSetValue(value)) {
        case BACKLIGHT_OK:
            return 0;
        case BACKLIGHT_NO_DEVICE:
            printf("fail to open /dev/disp\n");
            return -1;
        default:
            printf("ioctl error: %d, %s\n", errno, strerror(errno));
            return -1;
    }
}

int usbPowerStateFromData(uint32_t data) {
    // Each pin becomes a row or column index: data 0x280 has both pins high and gives 0, 0x80 has
    // only PE7 high and gives 1, and with PE7 low the result is 2.
    return kUsbPowerStates[(data & kPinPE7) ? 1 : 0][(data & kPinPE9) ? 1 : 0];
}

int get_usb_power_state() {
    PortBlock port;
    // 3 lies outside the table's values, so callers can tell an unreachable port from a real
    // state.
    if (!port.open()) return 3;
    return usbPowerStateFromData(port.read(kPortEData));
}

uint32_t restoredPe6Config(uint32_t config) {
    if (!(config & 1u)) return config;
    // Clears the whole field before setting it, leaving the other pins' bits alone: 0x01000001
    // becomes 0x03000001.
    return (config & ~kPe6FunctionMask) | kPe6Function3;
}

void restore_pe6_function() {
    PortBlock port;
    if (!port.open()) return;
    uint32_t config = port.read(kPortEConfig0);
    uint32_t restored = restoredPe6Config(config);
    // The register is written only when the value would change.
    if (restored != config) port.write(kPortEConfig0, restored);
}

float cpuMHzFromCpuinfo(const char* text) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < 3; i++)
        if (!std::getline(in, line)) return 0;
    float mhz = 0;
    // The label must be a single word, because %*s stops at white space. A third line of "BogoMIPS
    // : 50.00" gives 100; a label of two words fails to match and gives 0.
    if (sscanf(line.c_str(), "%*s : %f", &mhz) != 1) return 0;
    return mhz * 2;
}

float getCpuMHz() {
    std::string text;
    if (!readSystemFile("/proc/cpuinfo", 64 * 1024, text)) return 0;
    return cpuMHzFromCpuinfo(text.c_str());
}

int memoryMBFromMeminfo(const char* text) {
    int kib = 0;
    if (sscanf(text, "%*s %d", &kib) != 1 || kib < 0) return 0;
    int mib = kib / 1024;
    // Brings the kernel's total, which is lower than the installed memory, up to a multiple of 32:
    // 120000 KiB is 117 MiB, and 149 / 32 * 32 gives 128.
    return (mib + 32) / 32 * 32;
}

int getMemoryMB() {
    std::string text;
    if (!readSystemFile("/proc/meminfo", 4096, text)) return 0;
    return memoryMBFromMeminfo(text.c_str());
}

int getBatteryCapacity() {
    return readSysfsNumber("/sys/devices/soc/1c23400.battery/capacity");
}

// Readings 100, 102, 98 and 500 sum to 800; dropping 500 and 98 leaves 202 / 2 = 101. The starting
// values -1 and 2000 mark that no extreme was found, and an empty list gives 0.
int smoothBatteryReadings(const std::vector<int>& readings) {
    double sum = 0;
    double count = 0;
    double highest = -1;
    double lowest = 2000;
    for (int r : readings) {
        sum += r;
        count += 1;
        if (r > highest) highest = r;
        if (r < lowest) lowest = r;
    }
    // With more than three readings one spike each way is left out.
    if (count > 3) {
        if (highest > 0) {
            sum -= highest;
            count -= 1;
        }
        if (lowest < 2000) {
            sum -= lowest;
            count -= 1;
        }
    }
    return count > 0 ? (int)(sum / count) : 0;
}

int sampleBatteryADC(int* reading) {
    int r = readSysfsNumber("/sys/devices/soc/1c23400.battery/adc");
    if (reading) *reading = r;
    // A failed read enters the window as 0 like any other reading, so it pulls the mean down
    // unless it is trimmed as the lowest.
    return batteryReadings.add(r);
}

int getBatteryADC() {
    return sampleBatteryADC(nullptr);
}

int is_audio_device_present(int device) {
    if (device != kSecondAudioDevice) return 0;
    // Checks only that the device node is readable, without opening the device.
    return access(rootedPath("/dev/dsp1").c_str(), R_OK) == 0 ? 1 : 0;
}
