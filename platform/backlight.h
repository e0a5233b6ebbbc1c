// The LCD backlight, set through the display driver "/dev/disp". On the host the driver is a
// plain file under the root that holds the last value set, as text.
#pragma once

enum BacklightResult {
    BACKLIGHT_OK = 0,
    BACKLIGHT_NO_DEVICE = -1,
    // The driver refused the request; errno tells why.
    BACKLIGHT_REFUSED = -2,
};

// Sends the raw backlight value to the display driver; returns a BacklightResult.
int backlightSetValue(int value);
