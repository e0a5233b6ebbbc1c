/*
 * Runs the hardware test pages: a window blocks in handleInput for one SDL event, updates its
 * state, and returns 1 to close or -1 to stay open. Timer callbacks run outside the main thread,
 * so they push an event stamped with the window's tag and leave the counting to handleInput. The
 * SD-card window moves its slow work to a thread, which reports through atomics and wakes the main
 * thread with refresh events. Where a page has a timer or thread, onShow starts it and onHide or
 * the destructor ends it. Verdicts go into the shared testResults table, which is written out
 * before the window closes.
 */
#include "screens/test_windows.h"

#include <SDL/SDL_mixer.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/keybox.h"
#include "platform/root.h"
#include "runtime/files.h"
#include "runtime/test_results.h"
#include "ui/draw.h"
#include "ui/keys.h"
#include "ui/skin.h"
#include "ui/status_bar.h"

const int kPadTestKeys[13] = {key_up,   key_down,     key_left, key_right,   key_a,
                              key_b,    key_x,        key_y,    key_hotkey1, key_hotkey2,
                              key_coin, key_nenu_key, key_start};
// These are raw SDL keys, while the pad list holds the launcher's codes, so each list has to be
// paired with its own reader: readUsbTestKey here, readTestKey there. A key test window keeps the
// pointer and does not copy the array, so a list must outlive the window.
const int kUsbTestKeys[7] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_u, SDLK_s, SDLK_b};

namespace {

std::atomic<Uint32> secondMs{1000};
// Tags start at 1, so an event whose data1 is null belongs to no window.
std::atomic<uintptr_t> nextTag{1};

// readTestKey: released SDL key -> code (the pad key the key-test page shows).
const struct {
    SDLKey sym;
    int code;
} kTestKeyTable[] = {
    {SDLK_SPACE, key_a},
    {SDLK_LCTRL, key_b},
    {SDLK_LSHIFT, key_x},
    {SDLK_LALT, key_y},
    {SDLK_UP, key_up},
    {SDLK_DOWN, key_down},
    {SDLK_LEFT, key_left},
    {SDLK_RIGHT, key_right},
    {SDLK_RETURN, key_start},
    {SDLK_RCTRL, key_coin},
    {SDLK_ESCAPE, key_nenu_key},
    {SDLK_TAB, key_hotkey1},
    {SDLK_BACKSPACE, key_hotkey2},
};

// keyName texts of the two key tests.
struct KeyText {
    int key;
    const char* text;
};
const KeyText kUsbKeyTexts[] = {{SDLK_UP, "UP"},     {SDLK_DOWN, "DOWN"}, {SDLK_RIGHT, "RIGHT"},
                                {SDLK_LEFT, "LEFT"}, {SDLK_u, "u"},       {SDLK_s, "s"},
                                {SDLK_b, "b"}};
const KeyText kPadKeyTexts[] = {
    {key_a, "A"},         {key_b, "B"},         {key_x, "X"},           {key_y, "Y"},
    {key_up, "UP"},       {key_down, "DOWN"},   {key_left, "LEFT"},     {key_right, "RIGHT"},
    {key_start, "START"}, {key_coin, "SELECT"}, {key_nenu_key, "MENU"}, {key_hotkey1, "L"},
    {key_hotkey2, "R"},
};

// The array size is deduced from the table. A key the table lacks gives an empty string, never
// null, so callers can pass the result straight to strlen and snprintf.
template <size_t N>
const char* textOf(const KeyText (&table)[N], int key) {
    for (const KeyText& k : table)
        if (k.key == key) return k.text;
    return "";
}

// Where each pad key's picture goes: which image pair (by position in KeyTestWindow), x, y.
enum PadImage { IMG_LEFT, IMG_RIGHT, IMG_UP, IMG_DOWN, IMG_CIRCLE, IMG_RECT };
const struct {
    int code;
    PadImage image;
    int x, y;
} kPadPicture[] = {
    {key_hotkey1, IMG_RECT, 65, 10}, {key_hotkey2, IMG_RECT, 225, 10},
    {key_up, IMG_UP, 65, 45},        {key_down, IMG_DOWN, 65, 105},
    {key_left, IMG_LEFT, 40, 75},    {key_right, IMG_RIGHT, 90, 75},
    {key_a, IMG_CIRCLE, 250, 75},    {key_b, IMG_CIRCLE, 225, 105},
    {key_x, IMG_CIRCLE, 225, 45},    {key_y, IMG_CIRCLE, 200, 75},
    {key_coin, IMG_RECT, 105, 130},  {key_nenu_key, IMG_RECT, 145, 130},
    {key_start, IMG_RECT, 185, 130},
};

// A user event that names the window (data1) and the key (data2) it belongs to.
bool pushTagged(uintptr_t tag, uintptr_t index) {
    // SDL copies the event into its queue, so a local is enough. The push fails when the queue is
    // full; that tick is then lost and the countdown runs a second longer.
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = SDL_USEREVENT;
    ev.user.code = event_refresh;
    ev.user.data1 = reinterpret_cast<void*>(tag);
    ev.user.data2 = reinterpret_cast<void*>(index);
    return SDL_PushEvent(&ev) == 0;
}

// Timer ticks share the event_refresh code with plain redraw requests, so the code alone does not
// identify a tick; the tag and index must match too. Removing a timer does not take back ticks
// already queued, and this check is what filters those out.
bool isTagged(const SDL_Event& ev, uintptr_t tag, uintptr_t index) {
    return ev.type == SDL_USEREVENT && ev.user.code == event_refresh &&
           reinterpret_cast<uintptr_t>(ev.user.data1) == tag &&
           reinterpret_cast<uintptr_t>(ev.user.data2) == index;
}

// The timer parameter carries the tag and the key index, never the window.
constexpr int kIndexBits = 8;
// Tag 3 with key index 2 packs to 0x302; keyTestTimerCallback takes it apart again as 0x302 >> 8 =
// 3 and 0x302 & 0xFF = 2. Eight bits limit a key list to 256 entries. With no pointer to the
// window in it, a late callback cannot touch a destroyed window.
void* timerParam(uintptr_t tag, int index) {
    return reinterpret_cast<void*>(tag << kIndexBits | (uintptr_t)(index & 0xFF));
}

// Blocks until something worth returning arrives: a mapped key release, a user event's code, or 0
// for a quit or a failed wait. Key presses and other event types just loop. Key codes and user
// event codes share the return value, so a caller that must tell them apart looks at out->type. On
// a 0 return, out is left untouched, which is why callers zero it first.
int readTestEvent(SDL_Event* out, int (*mapKey)(SDLKey sym)) {
    SDL_Event ev;
    for (;;) {
        // Flushed before every wait, as the wait may last long and buffered log lines would stay
        // unseen until then.
        fflush(stdout);
        if (!SDL_WaitEvent(&ev)) return 0;
        // A quit ends the launcher from a test window as from any other.
        if (ev.type == SDL_QUIT) {
            printf("quit requested\n");
            noteQuitRequest();
            return 0;
        }
        if (ev.type == SDL_KEYUP) {
            int code = mapKey(ev.key.keysym.sym);
            // A negative code means the key is not in the mapping, and the wait goes on as if it
            // had not been released.
            if (code < 0) continue;
            if (out) *out = ev;
            return code;
        }
        if (ev.type == SDL_USEREVENT) {
            actOnReaderEvent(ev.user.code);
            // This event is finished once actOnReaderEvent has run; the test windows do not see
            // it.
            if (ev.user.code == event_enter_sound) continue;
            if (out) *out = ev;
            return ev.user.code;
        }
    }
}

int padCode(SDLKey sym) {
    for (const auto& k : kTestKeyTable)
        if (k.sym == sym) return k.code;
    return -1;
}

int anyKey(SDLKey sym) {
    return (int)sym;
}

const SDL_Color kRed = {255, 0, 0, 0};

// ---- the SD-card test's files

// Regular files only: a FIFO left at the test file's path would stop the test thread for good.
int realOpen(const char* path, int flags, mode_t mode) {
    return openRegularFd(path, flags, mode);
}
const TestFileOps kRealFileOps = {realOpen, ::write, ::read, ::fsync, ::close};
std::atomic<const TestFileOps*> fileOps{&kRealFileOps};

SDL_Thread* sdlThread(int (*body)(void*), void* data) {
    return SDL_CreateThread(body, data);
}
std::atomic<TestThreadStarter> threadStarter{sdlThread};

// The microsecond part may be negative and still comes out right: from 5.900000 s to 6.100000 s
// gives 1000 + (-800000 / 1000) = 200 ms.
int elapsedMs(const struct timeval& since) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return (int)((now.tv_sec - since.tv_sec) * 1000 + (now.tv_usec - since.tv_usec) / 1000);
}

// Reads up to size bytes, as many as the file gives before its end or an error.
ssize_t readFull(const TestFileOps& ops, int fd, char* buf, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ops.read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    return (ssize_t)got;
}

const char* const kTestFile = "/mnt/SDCARD/testfile";

}  // namespace

int readTestKey(SDL_Event* ev) {
    return readTestEvent(ev, padCode);
}

int readUsbTestKey(SDL_Event* ev) {
    return readTestEvent(ev, anyKey);
}

void setTestSecondMs(Uint32 ms) {
    // Zero restores the normal 1000 ms, so the timers are not given an interval of 0.
    secondMs.store(ms ? ms : 1000);
}

Uint32 testSecondMs() {
    return secondMs.load();
}

TestWindow::TestWindow() : QuorixWindow(-1, 28), mTag(nextTag.fetch_add(1)) {}

// ---- key tests

SDLKeyTestWindow::SDLKeyTestWindow(const int* keys, int keyCount, TestKeyReader reader,
                                   int resultIndex)
    : mReader(reader), mKeys(keys), mKeyCount(keyCount), mResultIndex(resultIndex) {
    mPrompt[0] = '\0';
}

SDLKeyTestWindow::~SDLKeyTestWindow() {
    stopTimer();
}

// Runs on SDL's timer side, so it does no more than push the event. Returning the interval keeps
// the timer repeating; returning 0 would stop it after one tick.
Uint32 SDLKeyTestWindow::keyTestTimerCallback(Uint32 interval, void* param) {
    uintptr_t packed = reinterpret_cast<uintptr_t>(param);
    if (!pushTagged(packed >> kIndexBits, packed & 0xFF)) printf("Failed to push SDL event\n");
    return interval;
}

// Clearing the handle makes a second call harmless, which matters because finish, onHide and the
// destructor may each come here in turn.
void SDLKeyTestWindow::stopTimer() {
    if (mTimer) SDL_RemoveTimer(mTimer);
    mTimer = nullptr;
}

// The key index is packed in when the timer is created, so a new key needs a new timer, and
// mKeyIndex must be advanced before this call. Restarting also gives the new key a full first
// second.
void SDLKeyTestWindow::restartTimer() {
    stopTimer();
    mTimer = SDL_AddTimer(testSecondMs(), keyTestTimerCallback, timerParam(mTag, mKeyIndex));
}

void SDLKeyTestWindow::onShow() {
    restartTimer();
}

void SDLKeyTestWindow::onHide() {
    stopTimer();
}

int SDLKeyTestWindow::finish(int verdict) {
    stopTimer();
    testResults[mResultIndex] = verdict;
    writeTestResult(testResults);
    return 1;
}

int SDLKeyTestWindow::handleInput() {
    SDL_Event ev;
    // The reader leaves the event alone when it returns 0, so it must not hold stray bytes.
    memset(&ev, 0, sizeof ev);
    int a = mReader(&ev);
    if (a <= 0) return -1;
    // The list is already done and its verdict recorded; whatever arrives now just closes the
    // window again without indexing past the end of mKeys.
    if (mKeyIndex >= mKeyCount) return 1;
    if (ev.type == SDL_USEREVENT) {
        // Only this window's seconds of the key asked for now count; a second of a key already
        // pressed may still have been queued.
        if (!isTagged(ev, mTag, (uintptr_t)mKeyIndex)) return -1;
        // With 12 seconds at the start, the first eleven ticks bring the count down to 1 and the
        // twelfth reaches 0 and fails the test.
        if (--mSecondsLeft > 0) return -1;
        return finish(TEST_FAIL);
    }
    // A wrong key is ignored: it neither fails the test nor resets the countdown.
    if (a != mKeys[mKeyIndex]) return -1;
    mKeyIndex++;
    mSecondsLeft = kSeconds;
    // The last key finishes before restartTimer is reached, so no timer is started for an index
    // beyond the list.
    if (mKeyIndex == mKeyCount) return finish(TEST_PASS);
    restartTimer();
    return -1;
}

const char* SDLKeyTestWindow::keyName(int key) const {
    return textOf(kUsbKeyTexts, key);
}

void SDLKeyTestWindow::draw(SDL_Surface* target) {
    drawBackground(target);
    drawText(target, fontRegular, {0, 80, 320, 40}, "Please plug in usb keyboard", colorList,
             ALIGN_CENTER, false);
    const char* name = mKeyIndex < mKeyCount ? keyName(mKeys[mKeyIndex]) : "";
    snprintf(mPrompt, sizeof mPrompt, "and press %s in %d seconds", name, mSecondsLeft);
    // "and press " is 10 characters long, so the highlight covers exactly the key name. Changing
    // the wording means changing this offset, as it does for the 13 of "Please press " in the pad
    // version.
    drawTextWithHighlight(target, fontRegular, {0, 120, 320, 40}, mPrompt, colorList, ALIGN_CENTER,
                          10, (int)strlen(name));
}

std::string SDLKeyTestWindow::focusText() const {
    return mKeyIndex < mKeyCount ? keyName(mKeys[mKeyIndex]) : "";
}

KeyImagePair::KeyImagePair(const char* normalFile, const char* focusFile)
    : normal(loadPngImage(normalFile)), focused(loadPngImage(focusFile)) {}

KeyImagePair::~KeyImagePair() {
    if (normal) SDL_FreeSurface(normal);
    if (focused) SDL_FreeSurface(focused);
}

KeyTestWindow::KeyTestWindow(const int* keys, int keyCount, TestKeyReader reader, int resultIndex)
    : SDLKeyTestWindow(keys, keyCount, reader, resultIndex),
      left("skin/left.png", "skin/left_focus.png"),
      right("skin/right.png", "skin/right_focus.png"),
      up("skin/up.png", "skin/up_focus.png"),
      down("skin/down.png", "skin/down_focus.png"),
      circle("skin/circle.png", "skin/circle_focus.png"),
      rect("skin/rect.png", "skin/rect_focus.png") {}

bool KeyTestWindow::isCurrentKey(int code) const {
    return mKeyIndex < mKeyCount && mKeys[mKeyIndex] == code;
}

const char* KeyTestWindow::keyName(int key) const {
    return textOf(kPadKeyTexts, key);
}

void KeyTestWindow::draw(SDL_Surface* target) {
    drawBackground(target);
    // The order must match the PadImage enumerators, because k.image is used as the index into
    // this array.
    const KeyImagePair* pairs[] = {&left, &right, &up, &down, &circle, &rect};
    for (const auto& k : kPadPicture) {
        const KeyImagePair* pair = pairs[k.image];
        SDL_Surface* image = isCurrentKey(k.code) ? pair->focused : pair->normal;
        if (!image) continue;
        // SDL writes the clipped rectangle back into the destination rectangle, so each picture
        // gets a fresh one. Width and height are not used for the blit.
        SDL_Rect at = {(Sint16)k.x, (Sint16)k.y, 0, 0};
        SDL_BlitSurface(image, nullptr, target, &at);
    }
    const char* name = mKeyIndex < mKeyCount ? keyName(mKeys[mKeyIndex]) : "";
    snprintf(mPrompt, sizeof mPrompt, "Please press %s in %d seconds", name, mSecondsLeft);
    drawTextWithHighlight(target, fontRegular, {0, 160, 320, 40}, mPrompt, colorList, ALIGN_CENTER,
                          13, (int)strlen(name));
}

// ---- LCD test

int LCDTestWindow::handleInput() {
    switch (readTestKey()) {
        case key_a:
            testResults[TEST_LCD] = TEST_PASS;
            writeTestResult(testResults);
            return 1;
        case key_b:
            testResults[TEST_LCD] = TEST_FAIL;
            writeTestResult(testResults);
            return 1;
        case key_up:
        case key_down:
            mToggles++;
            break;
        case key_left:
            mOffset = (mOffset + 1) % kBars;
            break;
        case key_right:
            // Adding kBars - 1 steps back by one without going negative: 0 becomes 4, whereas (0 -
            // 1) % 5 is -1 in C++ and would index before the colour array.
            mOffset = (mOffset + kBars - 1) % kBars;
            break;
    }
    return -1;
}

void LCDTestWindow::draw(SDL_Surface* target) {
    // After an odd number of up or down releases the whole screen is red; an even number brings
    // the bars back, with their offset unchanged.
    if (mToggles % 2) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 255, 0, 0));
        return;
    }
    const int barW = kScreenW / kBars;
    for (int i = 0; i < kBars; i++) {
        // The offset rotates the colours under fixed bars: at offset 1 the leftmost bar is green
        // and the rightmost is red, so the pattern appears to move left.
        const SDL_Color& c = colors[(mOffset + i) % kBars];
        SDL_Rect bar = {(Sint16)(i * barW), 0, (Uint16)barW, (Uint16)kScreenH};
        SDL_FillRect(target, &bar, SDL_MapRGB(target->format, c.r, c.g, c.b));
    }
}

// ---- sound test

int SoundTestWindow::stepVolume(int step) {
    // Multiplying before dividing keeps the last step at full volume: 3 * 128 / 3 = 128, while 128
    // / 3 * 3 would give 126. Steps beyond 2 wrap, so step 3 plays at 42 again.
    return (step % 3 + 1) * MIX_MAX_VOLUME / 3;
}

SoundTestWindow::~SoundTestWindow() {
    stopTimer();
}

Uint32 SoundTestWindow::soundTestTimerCallback(Uint32 interval, void* param) {
    // The parameter is the bare tag here, not packed with an index as in the key tests; the index
    // is always 0, which handleInput expects.
    if (!pushTagged(reinterpret_cast<uintptr_t>(param), 0)) printf("Failed to push SDL event\n");
    return interval;
}

void SoundTestWindow::stopTimer() {
    if (mTimer) SDL_RemoveTimer(mTimer);
    mTimer = nullptr;
}

void SoundTestWindow::onShow() {
    Mix_PauseMusic();
    if (skinMusic) Mix_PlayMusic(skinMusic, -1);
    int volume = stepVolume(mVolumeStep);
    Mix_VolumeMusic(volume);
    printf("play music vollume %d\n", volume);
    stopTimer();
    // One tick per round: 6 * 1000 ms with the normal second length.
    mTimer = SDL_AddTimer(kStepSeconds * testSecondMs(), soundTestTimerCallback,
                          reinterpret_cast<void*>(mTag));
}

void SoundTestWindow::nextRound() {
    mVolumeStep++;
    int volume = stepVolume(mVolumeStep);
    Mix_VolumeMusic(volume);
    printf("play music vollume %d\n", volume);
}

int SoundTestWindow::handleInput() {
    SDL_Event ev;
    memset(&ev, 0, sizeof ev);
    int code = readTestKey(&ev);
    // Checked before the keys, because for a user event the returned code is an event code and
    // must not be compared with key_a or key_b.
    if (ev.type == SDL_USEREVENT) {
        if (isTagged(ev, mTag, 0)) nextRound();
        return -1;
    }
    // Step 3 is reached after three ticks, about 18 seconds, when all three volumes have been
    // played. A pass is not accepted earlier, while a fail is accepted at any time. The "Press A"
    // hint in draw uses the same limit, written as > 2.
    if (code == key_a && mVolumeStep >= 3) {
        testResults[TEST_SOUND] = TEST_PASS;
        writeTestResult(testResults);
        return 1;
    }
    if (code == key_b) {
        testResults[TEST_SOUND] = TEST_FAIL;
        writeTestResult(testResults);
        return 1;
    }
    return -1;
}

void SoundTestWindow::draw(SDL_Surface* target) {
    static const char* const kSteps[] = {"Play Music in 1/3 of max volume",
                                         "Play Music in 2/3 of max volume",
                                         "Play Music in max volume"};
    drawBackground(target);
    drawText(target, fontRegular, {0, 60, 320, 40}, kSteps[mVolumeStep % 3], colorList,
             ALIGN_CENTER, false);
    drawTextWithHighlight(target, fontRegular, {0, 100, 320, 40}, "Press B when fail", colorList,
                          ALIGN_CENTER, 6, 1);
    if (mVolumeStep > 2)
        drawTextWithHighlight(target, fontRegular, {0, 140, 320, 40}, "Press A when pass",
                              colorList, ALIGN_CENTER, 6, 1);
}

void SoundTestWindow::onHide() {
    // Starts the music again from its beginning, then replaces the test volume with the stored
    // setting: 20 gives 64 and 10 gives 32.
    if (skinMusic) Mix_PlayMusic(skinMusic, -1);
    int volume = GetKeyShm(&keyShm, KEYSHM_BGM_VOLUME) * 64 / 20;
    Mix_VolumeMusic(volume);
    printf("restore volume %d\n", volume);
    stopTimer();
}

// ---- SD-card test

void setTestFileOps(const TestFileOps* ops) {
    fileOps.store(ops ? ops : &kRealFileOps);
}

void setTestThreadStarter(TestThreadStarter starter) {
    threadStarter.store(starter ? starter : sdlThread);
}

SDCardTestWindow::~SDCardTestWindow() {
    join();
}

// The thread works on this object's members, so it must have ended before the window goes away.
// SDL_WaitThread also releases the handle, hence the null, which lets the destructor follow onHide
// without waiting twice.
void SDCardTestWindow::join() {
    if (mThread) SDL_WaitThread(mThread, nullptr);
    mThread = nullptr;
}

void SDCardTestWindow::onShow() {
    mThread = threadStarter.load()(test_thread, this);
    if (mThread) return;
    // Without its thread the test can never end by itself: it is over, with nothing counted.
    printf("failed to create test thread\n");
    mWriteDone = true;
    mReadDone = true;
    // handleInput blocks for an event, so one is needed to wake it; it then finds both phases over
    // with 0 bytes counted and records a fail.
    pushUserEvent(event_refresh);
}

void SDCardTestWindow::onHide() {
    join();
}

int SDCardTestWindow::test_thread(void* arg) {
    printf("test_thread\n");
    SDCardTestWindow* w = static_cast<SDCardTestWindow*>(arg);
    // The order matters: the read phase checks the file that the write phase has just left on the
    // card.
    w->writePhase();
    w->readPhase();
    return 0;
}

void SDCardTestWindow::progress(int elapsed) {
    // Limits redraws to one per 100 ms or so: with the last event at 0, a block finished at 100 ms
    // posts nothing and one at 101 ms does.
    if (elapsed - mLastEventMs <= 100) return;
    mLastEventMs = elapsed;
    pushUserEvent(event_refresh);
}

void SDCardTestWindow::writePhase() {
    // The table is fetched once per phase, so a descriptor is closed through the same set of calls
    // that opened it, even if the table is swapped meanwhile.
    const TestFileOps& ops = *fileOps.load();
    struct timeval start;
    gettimeofday(&start, nullptr);
    mLastEventMs = 0;
    mWritten = 0;
    std::string path = rootedPath(kTestFile);
    int fd = ops.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    char* block = static_cast<char*>(malloc(kBlock));
    if (fd >= 0 && block) {
        memset(block, 'b', kBlock);
        int written = 0;
        for (int i = 0; i < kBlocks; i++) {
            // A short write counts as a failure like an error does. The total then stays below
            // kTotal, and that alone makes the verdict a fail.
            if (ops.write(fd, block, kBlock) != kBlock) break;
            written += kBlock;
            mWritten = written;
            progress(elapsedMs(start));
        }
        // The bytes count only once the card holds them; then the cached copy is dropped so
        // that the read phase reads the card.
        if (ops.fsync(fd) != 0) {
            printf("fsync %s fail: %s\n", path.c_str(), strerror(errno));
            mWritten = 0;
        }
        // The kernel drops only pages already written back, so this has an effect only after the
        // fsync.
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    } else {
        printf("open %s for writing fail: %s\n", path.c_str(), strerror(errno));
    }
    if (fd >= 0) ops.close(fd);
    free(block);
    // At least 1, because draw takes 0 to mean the phase is still running and divides by this
    // value otherwise.
    mWriteMS = std::max(1, elapsedMs(start));
    mWriteDone = true;
    pushUserEvent(event_refresh);
    printf("write %d bytes take %d ms\n", mWritten.load(), mWriteMS.load());
}

void SDCardTestWindow::readPhase() {
    const TestFileOps& ops = *fileOps.load();
    struct timeval start;
    gettimeofday(&start, nullptr);
    mLastEventMs = 0;
    mReadBytes = 0;
    std::string path = rootedPath(kTestFile);
    int fd = ops.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    char* block = static_cast<char*>(malloc(kBlock));
    if (fd >= 0 && block) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        int counted = 0;
        for (int i = 0; i < kBlocks; i++) {
            ssize_t got = readFull(ops, fd, block, kBlock);
            // A short block ends the loop but its bytes are still counted, so the page shows how
            // far the read got.
            if (got < kBlock) {
                counted += (int)got;
                mReadBytes = counted;
                break;
            }
            // A block of full length with a wrong byte is not counted at all, so damaged data
            // fails the test through the byte total just as missing data does.
            if (std::any_of(block, block + kBlock, [](char c) { return c != 'b'; })) break;
            counted += kBlock;
            mReadBytes = counted;
            progress(elapsedMs(start));
        }
    } else {
        printf("open %s for reading fail: %s\n", path.c_str(), strerror(errno));
    }
    if (fd >= 0) ops.close(fd);
    free(block);
    mReadMS = std::max(1, elapsedMs(start));
    // Set before the event is pushed, so that the handleInput woken by it already sees done() as
    // true. In the other order the window could go back to waiting with nothing left to wake it.
    mReadDone = true;
    pushUserEvent(event_refresh);
    printf("read %d bytes take %d ms\n", mReadBytes.load(), mReadMS.load());
}

int SDCardTestWindow::handleInput() {
    readTestKey();
    // Keys released while the thread is working end up here and change nothing; the test cannot be
    // cut short by them.
    if (!done()) return -1;
    // Whatever comes first once both phases are over (normally the thread's own last redraw)
    // ends the test; the page below shows the verdict.
    mVerdict = mWritten == kTotal && mReadBytes == kTotal ? TEST_PASS : TEST_FAIL;
    testResults[TEST_SD_CARD] = mVerdict;
    writeTestResult(testResults);
    return 1;
}

void SDCardTestWindow::draw(SDL_Surface* target) {
    drawBackground(target);
    const double mib = 1048576.0;
    // Each time is copied once, so the value tested against 0 is the one divided by, even if the
    // thread stores a new one in between.
    int writeMs = mWriteMS, readMs = mReadMS;
    if (writeMs > 0) {
        // Bytes per millisecond scaled to MiB per second: the full 2097152 bytes in 500 ms give
        // 4.00. Multiplying by 1000.0 first moves the sum to floating point, where the product
        // cannot overflow an int.
        double speed = mWritten * 1000.0 / (writeMs * mib);
        printf("mWriteMS is %d, speed %.2f\n", writeMs, speed);
        snprintf(mText, sizeof mText, "write speed %.2f MB/s", speed);
    } else {
        snprintf(mText, sizeof mText, "writed %d bytes", mWritten.load());
    }
    drawText(target, fontRegular, {0, 80, 320, 40}, mText, colorList, ALIGN_CENTER, false);
    if (readMs > 0) {
        double speed = mReadBytes * 1000.0 / (readMs * mib);
        printf("mReadMS is %d, speed %.2f\n", readMs, speed);
        snprintf(mText, sizeof mText, "read speed %.2f MB/s", speed);
    } else {
        snprintf(mText, sizeof mText, "readed %d bytes", mReadBytes.load());
    }
    drawText(target, fontRegular, {0, 120, 320, 40}, mText, colorList, ALIGN_CENTER, false);
}
