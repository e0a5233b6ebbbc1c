/*
 * Shows the factory tests as a list with a verdict beside each, and opens the test behind the
 * current row. The constructor loads the verdicts and the stress run time, draw reads them back
 * from testResults and mStressRunSeconds, and dowork turns the cursor row into a new window on
 * windowStack. The stress run takes another path: it writes a shell command for a game and returns
 * 3 in place of -1. One row index picks the name, the action and the verdict.
 */
#include "screens/hardware_test.h"

#include <cstdio>

#include "library/launch.h"
#include "platform/root.h"
#include "platform/shell.h"
#include "runtime/files.h"
#include "runtime/storage.h"
#include "runtime/test_results.h"
#include "screens/test_windows.h"
#include "ui/draw.h"
#include "ui/skin.h"
#include "ui/status_bar.h"
#include "ui/window.h"

namespace {

// Listed in the order of HardwareTestRow, because a row's position selects both its action in
// dowork and its entry in testResults.
const char* const kRowNames[] = {"Key Test",      "LCD Test",     "Sound Test",
                                 "Usb Host Test", "SD Card Test", "Stress Test"};

const char* const kStressGame = "/mnt/SDCARD/test/dino.zip";

const SDL_Color kPassGreen = {0, 255, 0, 0};
const SDL_Color kFailRed = {255, 0, 0, 0};
const SDL_Color kUntestedGrey = {64, 64, 64, 0};

// Without a mounted card a console that runs from SPI NAND has nothing to test.
bool sdCardTestable() {
    return !(systemOnSPINand() && !isSDCardMounted());
}

// Takes ownership of the window: the stack keeps it, or it is deleted when there is no stack.
// onShow runs before the window is on the stack.
void pushTestWindow(QuorixWindow* window) {
    window->onShow();
    if (windowStack)
        windowStack->emplace_back(window);
    else
        delete window;
}

}  // namespace

// Any value other than pass or fail counts as untested, here and in testResultColor.
const char* testResultText(int result) {
    if (result == TEST_PASS) return "PASS";
    if (result == TEST_FAIL) return "FAIL";
    return "UNTEST";
}

SDL_Color testResultColor(int result) {
    if (result == TEST_PASS) return kPassGreen;
    if (result == TEST_FAIL) return kFailRed;
    return kUntestedGrey;
}

HardwareTestItem::HardwareTestItem(const char* name, const char* iconPath)
    : icon(iconPath ? loadPngImage(iconPath) : nullptr), name(name ? name : "") {}

HardwareTestItem::~HardwareTestItem() {
    if (icon) SDL_FreeSurface(icon);
}

HardwareTestMenu::HardwareTestMenu() : TextMenu(false, kRows) {
    fillItems();
    mStressRunSeconds = 0;
    printf("HardwareTestMenu\n");
    // The leading :: picks the free function; without it the name would mean the member getter,
    // which returns the 0 just stored. The value is read once, so the page shows the same seconds
    // until it is built again.
    mStressRunSeconds = ::stressRunSeconds();
}

HardwareTestMenu::~HardwareTestMenu() {
    freeListItem();
}

void HardwareTestMenu::fillItems() {
    loadTestResults();
    for (const char* name : kRowNames) mTestItems.push_back(new HardwareTestItem(name, nullptr));
}

void HardwareTestMenu::freeListItem() {
    printf("HardwareTestMenu::freeListItem\n");
    for (HardwareTestItem* item : mTestItems) delete item;
    mTestItems.clear();
    TextMenu::freeListItem();
}

void* HardwareTestMenu::getItem(int index) {
    if (index < 0 || index >= count()) return nullptr;
    return mTestItems[index];
}

int HardwareTestMenu::dowork() {
    switch (cur) {
        case ROW_KEYS:
            pushTestWindow(new KeyTestWindow(kPadTestKeys, 13, readTestKey, TEST_KEYS));
            return -1;
        case ROW_LCD:
            pushTestWindow(new LCDTestWindow());
            return -1;
        case ROW_SOUND:
            pushTestWindow(new SoundTestWindow());
            return -1;
        case ROW_USB_HOST:
            pushTestWindow(
                new SDLKeyTestWindow(kUsbTestKeys, 7, readUsbTestKey, TEST_USB_KEYBOARD));
            return -1;
        case ROW_SD_CARD:
            // With an untestable card, choosing the row does nothing, which matches the grey name
            // that draw gives it.
            if (sdCardTestable()) pushTestWindow(new SDCardTestWindow());
            return -1;
        case ROW_STRESS:
            return startStressRun();
    }
    return -1;
}

int HardwareTestMenu::startStressRun() {
    if (!pathExists(rootedPath(kStressGame))) return -1;
    if (backSurface) {
        drawBackground(backSurface);
        drawText(backSurface, fontBold, {0, 0, 320, 240}, "LOADING", colorTitle, ALIGN_CENTER,
                 false);
        presentScreen();
    }
    // Becomes a cd into the program folder, a HOME set for that one program, then the program and
    // its game, each path rooted and quoted on its own.
    std::string command = "cd " + shellQuoteBare(rootedPath("/usr/quorin/bin/")) +
                          ";HOME=" + shellQuoteBare(rootedPath("/mnt/SDCARD/test/")) + "  " +
                          shellQuoteBare(rootedPath("/usr/quorin/bin/mame4allx")) + " " +
                          shellQuoteBare(rootedPath(kStressGame));
    printf("Load test rom %s\n", command.c_str());
    // Without the command nothing will run, so no start time is recorded either.
    if (writeCommand(command) != 0) return -1;
    if (recordStressStart() != 0) printf("write stress start time fail\n");
    return 3;
}

void HardwareTestMenu::draw(SDL_Surface* surface) {
    const int h = fontRegular ? TTF_FontHeight(fontRegular) : 0;
    const int n = count();
    // A page of 0..0 means that no page has been set yet, so it becomes rows 0 to 4.
    if (start == 0 && end == 0) end = kRows - 1;
    if (cur < start) {
        start = cur;
        end = start + kRows - 1;
    }
    // Six rows do not fit a page of five: with the cursor on row 5 and the page at 0..4, end
    // becomes 5 and start 1, which scrolls the list by one.
    if (cur > end) {
        end = cur;
        start = end - (kRows - 1);
    }
    if (start < 0) start = 0;
    if (end >= n - 1) end = n - 1;
    const SDL_Rect& r = mRect;
    for (int i = start; i <= end; i++) {
        const HardwareTestItem* item = mTestItems[i];
        const int y = r.y + kRowH * (i - start);
        SDL_Color color = colorList;
        if (i == cur) {
            if (selectionBg) {
                SDL_Rect part = {0, 0, r.w, r.h};
                SDL_Rect at = {r.x, (Sint16)(y + (kRowH - selectionBg->h) / 2), 0, 0};
                SDL_BlitSurface(selectionBg, &part, surface, &at);
            } else {
                color = colorListSel;
            }
        }
        int textX = r.x + 10;
        if (item->icon) {
            SDL_Rect at = {(Sint16)textX, (Sint16)(y + (kRowH - item->icon->h) / 2), 0, 0};
            SDL_BlitSurface(item->icon, nullptr, surface, &at);
            textX += item->icon->w + 5;
        }
        if (i == ROW_SD_CARD && !sdCardTestable()) {
            printf("systemOnSPINand %d, isSDCardMounted %d\n", systemOnSPINand(),
                   isSDCardMounted());
            // Set after the selection colour, so the name stays grey even under the cursor.
            color = kUntestedGrey;
        }
        const int textY = y + (kRowH - h) / 2;
        drawText(surface, fontRegular, {(Sint16)textX, (Sint16)textY, (Uint16)(r.w - 80), kRowH},
                 item->name.c_str(), color, ALIGN_TOP_LEFT, i == cur);
        const SDL_Rect column = {(Sint16)(r.x + r.w - 70), (Sint16)textY, 60, kRowH};
        // Rows below TEST_COUNT index testResults directly; the stress row has no verdict and
        // shows its seconds, so 90 gives "run 90s".
        if (i < TEST_COUNT) {
            drawText(surface, fontRegular, column, testResultText(testResults[i]),
                     testResultColor(testResults[i]), ALIGN_CENTER, false);
        } else {
            char text[32];
            snprintf(text, sizeof text, "run %ds", mStressRunSeconds);
            drawText(surface, fontRegular, column, text, color, ALIGN_CENTER, false);
        }
    }
    if (fontRegular) TTF_SetFontStyle(fontRegular, TTF_STYLE_NORMAL);
}

ListMenu* createHardwareTestMenu() {
    return new HardwareTestMenu();
}
