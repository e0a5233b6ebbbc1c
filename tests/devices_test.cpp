/*
 * Checks the volume, backlight, port register, probe and battery functions against known inputs. A
 * temporary root takes the place of the device's paths, so a test sets up hardware by writing a
 * file there and reads the file back to see what was sent. Mixer traffic goes to a fake backend
 * that records each request and returns a result the test picked. The battery functions keep a
 * window of readings that outlives a single test, so a test that needs a known window has to fill
 * it first.
 */
#include "runtime/devices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/mixer.h"
#include "tests/test_support.h"

namespace {

// Records what the volume functions ask of the cards and answers with a chosen result.
class FakeMixer : public MixerBackend {
  public:
    // One request as it arrived. For a write, values holds one entry per channel; for a read it
    // holds just the channel number.
    struct Call {
        int card, control;
        std::vector<int> values;
    };
    // The call is recorded before the result is returned, so a request that is made to fail still
    // counts in calls.
    int setControl(int card, int control, const std::vector<int>& values) override {
        calls.push_back({card, control, values});
        return result;
    }
    // The value is written only on success, so a failing read leaves the caller's variable as it
    // was and a test can see whether the caller copes with that.
    int getControl(int card, int control, int channel, int* value) override {
        calls.push_back({card, control, {channel}});
        if (result == MIXER_OK) *value = raw;
        return result;
    }
    std::vector<Call> calls;
    int result = MIXER_OK;
    int raw = 0;
};

// Installs the fake for the length of a scope. The destructor body runs before the member is
// destroyed, so the active mixer never points at a dead FakeMixer, even when an ASSERT leaves the
// test early.
class FakeMixerInPlace {
  public:
    FakeMixerInPlace() { setActiveMixer(&mixer); }
    ~FakeMixerInPlace() { setActiveMixer(nullptr); }
    FakeMixer mixer;
};

// Levels are held to 0..20 and scaled with the fraction dropped: level 10 gives 10 * 63 / 20 = 31
// on card 0 and 10 * 175 / 20 = 87 on card 1. The backlight rows start at 70 and rise by 3 a level
// up to 8 (70 + 24 = 94), then follow 70 + 6 * level (9 gives 124) until 130 holds them.
TEST(Devices, VolumeAndBacklightTablesClampAtTheirLimits) {
    struct Row {
        int level, speaker, second, backlight;
    } rows[] = {
        {-3, 0, 0, 70},     {0, 0, 0, 70},        {1, 3, 8, 73},     {8, 25, 70, 94},
        {9, 28, 78, 124},   {10, 31, 87, 130},    {11, 34, 96, 130}, {20, 63, 175, 130},
        {25, 63, 175, 130}, {1000, 63, 175, 130},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.speaker, mixerRawValue(0, r.level)) << r.level;
        EXPECT_EQ(r.second, mixerRawValue(1, r.level)) << r.level;
        EXPECT_EQ(r.backlight, backlightValue(r.level)) << r.level;
    }
    // The way back also drops the fraction: 31 * 20 / 63 is 9, so level 10 written as 31 reads
    // back as 9. Values past 63 stay at level 20.
    struct RawRow {
        int raw, level;
    } raws[] = {{-5, 0}, {0, 0}, {31, 9}, {62, 19}, {63, 20}, {175, 20}};
    for (const RawRow& r : raws) EXPECT_EQ(r.level, volumeLevelFromRaw(r.raw)) << r.raw;
}

// Card 0 takes one value on control 22 and card 1 takes two on control 5. Both levels used lie
// outside the range, so clamping is checked on the way to the mixer as well.
TEST(Devices, SetVolumeWritesEachCardsControlAndChannels) {
    TempRoot root;
    FakeMixerInPlace fake;
    EXPECT_EQ(0, set_volume(25));
    ASSERT_EQ(1u, fake.mixer.calls.size()) << "without /dev/dsp1 only the speaker is touched";
    EXPECT_EQ(0, fake.mixer.calls[0].card);
    EXPECT_EQ(22, fake.mixer.calls[0].control);
    EXPECT_EQ(std::vector<int>({63}), fake.mixer.calls[0].values);

    // An empty file is enough: the second card is addressed because the path exists, not because
    // of what it holds.
    root.write("/dev/dsp1", "");
    fake.mixer.calls.clear();
    EXPECT_EQ(0, set_volume(-3));
    ASSERT_EQ(2u, fake.mixer.calls.size());
    EXPECT_EQ(std::vector<int>({0}), fake.mixer.calls[0].values);
    EXPECT_EQ(1, fake.mixer.calls[1].card);
    EXPECT_EQ(5, fake.mixer.calls[1].control);
    EXPECT_EQ(std::vector<int>({0, 0}), fake.mixer.calls[1].values);
}

// Each mixer error has its own log line but the same outcome for callers: -1 from the setters and
// level 0 from get_volume(). The 31 in the last line is the raw value for level 10, not the level
// itself.
TEST(Devices, MixerThatCannotBeReachedIsAFailure) {
    TempRoot root;
    root.write("/dev/dsp1", "");
    FakeMixerInPlace fake;
    struct Row {
        int result;
        const char* log;
    } rows[] = {
        {MIXER_NO_CARD, "fail to open mixer 0\n"},
        {MIXER_NO_CONTROL, "fail to open mixer 0 ctl 22\n"},
        {MIXER_IO_FAILED, "fail to set card 0 ctl 22 to 31\n"},
    };
    for (const Row& r : rows) {
        fake.mixer.result = r.result;
        testing::internal::CaptureStdout();
        int set = set_mixer_volume(0, 10);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(-1, set) << r.log;
        EXPECT_NE(std::string::npos, out.find(r.log)) << out;
        EXPECT_EQ(-1, set_volume(10)) << r.log;
        EXPECT_EQ(0, get_volume()) << r.log;
    }
    fake.mixer.result = MIXER_OK;
    // The same 31 that level 10 was turned into above comes back as level 9, because both
    // conversions round down.
    fake.mixer.raw = 31;
    EXPECT_EQ(9, get_volume());
}

// Uses the real ALSA backend rather than the fake, and relies on the host having no card 29.
TEST(Devices, AlsaReportsAMissingCard) {
    int value = 0;
    EXPECT_EQ(MIXER_NO_CARD, alsaMixer().setControl(29, 0, {0}));
    EXPECT_EQ(MIXER_NO_CARD, alsaMixer().getControl(29, 0, 0, &value));
}

// The computed value is logged even when the driver file is missing, so the log line alone does
// not mean that the backlight was set.
TEST(Devices, BacklightReachesTheDriverOrFails) {
    TempRoot root;
    testing::internal::CaptureStdout();
    int missing = setLCDBrightness(8);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, missing);
    EXPECT_NE(std::string::npos, out.find("setLCDBrightness 94\n")) << out;
    EXPECT_FALSE(root.exists("/dev/disp")) << "the driver is never created";

    root.write("/dev/disp", "");
    EXPECT_EQ(0, setLCDBrightness(9));
    EXPECT_EQ("124\n", root.read("/dev/disp"));
    EXPECT_EQ(0, setLCDBrightness(-1));
    // The new text is shorter than the "124\n" before it, so the exact match also shows that
    // nothing of the old value is left behind.
    EXPECT_EQ("70\n", root.read("/dev/disp"));
}

// The host's register file: the two mapped pages, the port block 0x800 into the first.
void writePortRegisters(const TempRoot& root, uint32_t config0, uint32_t data, size_t size = 8192) {
    std::string block(size, '\0');
    // A value that would run past the end is dropped. Both registers still fit in the 4096-byte
    // file (0x8A0 + 4 is 2212), so that case tests the file's length and not absent data.
    auto put = [&](size_t at, uint32_t v) {
        if (at + 4 <= block.size()) memcpy(&block[at], &v, 4);
    };
    put(0x800 + 0x90, config0);
    put(0x800 + 0xA0, data);
    root.write("/dev/pio_block", block);
}

// Reads from the file, so a change made through a mapping shows here only if the mapping is shared
// with it. The block must already hold 0x800 + offset + 4 bytes.
uint32_t portRegister(const TempRoot& root, size_t offset) {
    std::string block = root.read("/dev/pio_block");
    uint32_t v = 0;
    memcpy(&v, &block[0x800 + offset], 4);
    return v;
}

TEST(Devices, UsbPowerStateFromPortPins) {
    TempRoot root;
    EXPECT_EQ(3, get_usb_power_state()) << "no port block";
    // The data value 0x280 would give state 0 if it were read, so a 3 here shows that the pins
    // were not looked at.
    writePortRegisters(root, 0, 0x280, 4096);
    EXPECT_EQ(3, get_usb_power_state()) << "a register file too short to map";
    struct Row {
        uint32_t data;
        int state;
    } rows[] = {{0x000, 2}, {0x200, 2}, {0x080, 1}, {0x280, 0}, {0xFFFFFFFF, 0}, {0xFFFFFF7F, 2}};
    // Bit 0x80 is decisive: without it the state is 2 whatever 0x200 says, as 0xFFFFFF7F shows.
    // With it, 0x200 chooses between 0 (set) and 1 (clear).
    for (const Row& r : rows) {
        writePortRegisters(root, 0, r.data);
        EXPECT_EQ(r.state, get_usb_power_state()) << std::hex << r.data;
        EXPECT_EQ(r.state, usbPowerStateFromData(r.data)) << std::hex << r.data;
    }
}

TEST(Devices, Pe6FunctionIsRestoredOnlyWhenAskedFor) {
    TempRoot root;
    restore_pe6_function();  // no port block: nothing to do, nothing to crash
    struct Row {
        uint32_t before, after;
    } rows[] = {{0x07000001, 0x03000001}, {0x07000000, 0x07000000}, {0xF0FFFFF1, 0xF3FFFFF1}};
    // The row with bit 0 clear stays as it is. In the other two the hex digit at bits 24 to 27
    // becomes 3, from 7 and from 0, and the bits around it are kept.
    for (const Row& r : rows) {
        writePortRegisters(root, r.before, 0x280);
        restore_pe6_function();
        EXPECT_EQ(r.after, portRegister(root, 0x90)) << std::hex << r.before;
        EXPECT_EQ(0x280u, portRegister(root, 0xA0)) << "the data register is left alone";
    }
}

TEST(Devices, ProbesGiveZeroForWhatTheyCannotRead) {
    TempRoot root;
    EXPECT_EQ(0, getCpuMHz());
    EXPECT_EQ(0, getMemoryMB());
    EXPECT_EQ(0, getBatteryCapacity());
    struct CpuRow {
        const char* text;
        float mhz;
    } cpus[] = {
        {"Processor\t: ARM926EJ-S rev 5 (v5l)\nBogoMIPS\t: 203.16\nFeatures\t: 408.00\n", 816},
        {"Processor\t: ARM\nBogoMIPS\t: 203.16\n", 0},
        {"Processor\t: ARM\nBogoMIPS\t: 203.16\nmodel name\t: ARMv7\n", 0},
        {"", 0},
    };
    // The expected 816 is twice the 408.00 on the third line, whatever that line is called; the
    // 203.16 on the second line is not used. With no third line, or no number on it, the answer is
    // 0.
    for (const CpuRow& r : cpus) {
        root.write("/proc/cpuinfo", r.text);
        EXPECT_FLOAT_EQ(r.mhz, getCpuMHz()) << r.text;
    }
    struct MemRow {
        const char* text;
        int mb;
    } mems[] = {
        {"MemTotal:         116736 kB\nMemFree: 1 kB\n", 128},
        {"MemTotal:          98304 kB\n", 128},
        {"MemTotal:          56320 kB\n", 64},
        {"MemTotal:          32000 kB\n", 32},  // 31 MiB: a MiB is 1024 KiB
        {"MemTotal: lots\n", 0},
        {"", 0},
    };
    // The total is rounded up to a memory size: 116736 / 1024 is 114 and becomes 128, 56320 / 1024
    // is 55 and becomes 64.
    for (const MemRow& r : mems) {
        root.write("/proc/meminfo", r.text);
        EXPECT_EQ(r.mb, getMemoryMB()) << r.text;
    }
    struct CapacityRow {
        const char* text;
        int value;
    } caps[] = {{"90\n", 90}, {"", 0}, {"full", 0}, {"1234567890123456789", 0}};
    // Text that is no number and a number with too many digits both give 0, not a partly read
    // value.
    for (const CapacityRow& r : caps) {
        root.write("/sys/devices/soc/1c23400.battery/capacity", r.text);
        EXPECT_EQ(r.value, getBatteryCapacity()) << r.text;
    }
}

TEST(Devices, BatteryReadingsLoseOneSpikeEachWay) {
    struct Row {
        std::vector<int> readings;
        int level;
    } rows[] = {
        {{40, 41, 42, 80}, 41},
        {{40, 41, 90}, 57},
        {{48, 50, 52, 0}, 49},  // a missing file's 0 is a reading, and the lowest
        {{46}, 46},
        {{0}, 0},
        {{46, 46, 46, 46, 46, 46, 46, 46, 40, 40}, 45},
    };
    // From four readings up, one highest and one lowest are dropped before the mean: {40, 41, 42,
    // 80} leaves 83 / 2 = 41. Three are averaged whole: 171 / 3 = 57. The last row leaves 362 / 8,
    // which is 45.
    for (const Row& r : rows) EXPECT_EQ(r.level, smoothBatteryReadings(r.readings));
}

TEST(Devices, BatteryWindowKeepsTheLastTenReadings) {
    TempRoot root;
    const std::string adc = "/sys/devices/soc/1c23400.battery/adc";
    root.write(adc, "46\n");
    // Ten samples push out whatever earlier tests left in the window.
    for (int i = 0; i < 10; i++) getBatteryADC();
    EXPECT_EQ(46, getBatteryADC());
    root.write(adc, "40\n");
    int reading = 0;
    EXPECT_EQ(46, sampleBatteryADC(&reading)) << "one new reading is a spike";
    EXPECT_EQ(40, reading);
    // Two of the ten are now 40 and the trim removes just one of them, so the mean is 362 / 8 =
    // 45.
    EXPECT_EQ(45, getBatteryADC());
    for (int i = 0; i < 8; i++) getBatteryADC();
    EXPECT_EQ(40, getBatteryADC()) << "the old readings have left the window";

    // Two high readings, then eight low: both highs are in a window of ten, so the mean keeps
    // one after the trim (125); nine would keep none (0), eleven an earlier low (111).
    root.write(adc, "0\n");
    for (int i = 0; i < 20; i++) getBatteryADC();
    root.write(adc, "1000\n");
    getBatteryADC();
    getBatteryADC();
    root.write(adc, "0\n");
    for (int i = 0; i < 7; i++) getBatteryADC();
    // This call adds the eighth low reading. The trim takes one 1000 and one 0, which leaves 1000
    // / 8 = 125.
    EXPECT_EQ(125, getBatteryADC());
}

}  // namespace
