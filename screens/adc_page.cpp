/*
 * Shows the battery's raw ADC value and the USB power state, read anew at each draw. An SDL timer
 * pushes a key_none event every 500 ms; handleInput treats it as no key and returns -1, so the
 * page stays open until key_b.
 */
#include "screens/adc_page.h"

#include <cstdio>
#include <string>

#include "runtime/devices.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/status_bar.h"

namespace {

constexpr int kProductTitle = 107;
// UI texts of the USB power states 0 to 3.
const int kPowerStateTexts[] = {40, 41, 42, 43};
char textBuffer[2048];

}  // namespace

Uint32 adcRedrawCallback(Uint32 interval, void*) {
    if (!pushUserEvent(key_none)) printf("Failed to push SDL event\n");
    // Returning the interval keeps the timer going at the same rate; 0 would stop it. SDL runs
    // timer callbacks outside the main thread, so this one posts an event and draws nothing.
    return interval;
}

ADCInfoWindow::ADCInfoWindow(int titleId, int type) : QuorixWindow(titleId, type) {
    redrawTimer = SDL_AddTimer(kRedrawMs, adcRedrawCallback, nullptr);
}

ADCInfoWindow::~ADCInfoWindow() {
    // Null means that SDL_AddTimer failed and there is nothing to remove.
    if (redrawTimer) SDL_RemoveTimer(redrawTimer);
}

int ADCInfoWindow::handleInput() {
    return waitKeyEvent() == key_b ? 1 : -1;
}

std::string ADCInfoWindow::pageText() {
    int state = get_usb_power_state();
    // A state outside 0 to 3, such as -1, shows the last text.
    const char* stateText = getLangString(kPowerStateTexts[state >= 0 && state <= 3 ? state : 3]);
    snprintf(textBuffer, sizeof textBuffer, "%s     %d(0-63)\n%s  %s\n", getLangString(39),
             getBatteryADC(), getLangString(33), stateText);
    // Returned as a std::string copy, because the next call overwrites the shared buffer.
    return textBuffer;
}

void ADCInfoWindow::draw(SDL_Surface* target) {
    const char* title = mTitleId == kProductTitle ? "QUORIN" : getLangString(mTitleId);
    drawFrame(target, title, mType);
    std::string text = pageText();
    SDL_Rect box = {0, kListY, kScreenW, kListH};
    drawTextLines(target, fontBold, &box, text.c_str(), "\n", &colorList, ALIGN_CENTER, false);
}
