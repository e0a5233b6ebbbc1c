#include "runtime/devices.h"

int init_hardware_stub() {
    return 0;
}
int deinit_hardware_stub() {
    return 0;
}
int set_mixer_volume(int, int) {
    return 0;
}
int set_volume(int) {
    return 0;
}
int get_volume() {
    return 0;
}
int setLCDBrightness(int) {
    return 0;
}
int get_usb_power_state() {
    return 3;
}
void restore_pe6_function() {}
float getCpuMHz() {
    return 0;
}
int getMemoryMB() {
    return 0;
}
int getBatteryCapacity() {
    return 0;
}
int getBatteryADC() {
    return 46;
}
