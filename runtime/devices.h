// Volume, backlight, port pins and the CPU, memory and battery probes.
#pragma once

int init_hardware_stub();
int deinit_hardware_stub();
int set_mixer_volume(int card, int level);
int set_volume(int level);
int get_volume();
int setLCDBrightness(int level);
int get_usb_power_state();
void restore_pe6_function();
float getCpuMHz();
int getMemoryMB();
int getBatteryCapacity();
int getBatteryADC();
