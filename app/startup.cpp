/*
 * Brings the launcher up, runs its main loop and takes it down again. runLauncher starts SDL,
 * fonts, audio and the two surfaces first, then key memory, theme, skin and windows, because the
 * later steps use what the earlier ones set up. The WindowStack it fills is handed to the main
 * loop and freed afterwards. The surfaces, the key memory and currentThemeDir are shared globals,
 * so shutdown releases them explicitly. Failures from audio onwards leave through quitProgram, as
 * does the normal end.
 */
#include "app/startup.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"
#include "runtime/storage.h"
#include "ui/busy_screen.h"

void quitProgram(int status) {
    // Static because putenv keeps the pointer itself, not a copy; a local array would leave the
    // environment pointing at a dead stack frame.
    static char quorinShowNo[] = "quorin_show=no";
    putenv(quorinShowNo);
    Mix_CloseAudio();
    TTF_Quit();
    SDL_Quit();
    // Status 0 returns to the caller, which lets runLauncher go on to return exitStatus(); any
    // other value ends the process here.
    if (status != 0) exit(status);
}

void checkSwapAtStartup() {
    // Set before the thread is created, so the thread cannot start with the old value.
    scanProgress.busy.store(1);
    SDL_Thread* busy = SDL_CreateThread(loadingThread, nullptr);
    sync();
    long long size = getSwapSize();
    printf("swap size is %lld\n", size);
    // Zero and negative sizes both lead here. The job is called directly, so it blocks this thread
    // while the busy thread runs beside it.
    if (size <= 0) createSwapFileJob(nullptr);
    endBusyWork();
    // If the thread could not be created, the check has still run, just without it, and there is
    // nothing to join.
    if (busy) SDL_WaitThread(busy, nullptr);
}

#include <cstring>

#include "platform/keybox.h"
#include "runtime/devices.h"
#include "runtime/event_threads.h"
#include "runtime/settings.h"
#include "ui/keys.h"
#include "ui/lang.h"
#include "ui/skin.h"
#include "ui/window.h"

namespace {

void freeSurfaces() {
    if (screenSurface) SDL_FreeSurface(screenSurface);
    if (backSurface) SDL_FreeSurface(backSurface);
    screenSurface = nullptr;
    backSurface = nullptr;
}

}  // namespace

int runLauncher(int argc, char** argv, const StartupSteps& steps) {
    // The log is written in large blocks, not a write per line (a scan logs a line per game);
    // the key reader and the progress dialog flush it before they wait, and exit or a fatal
    // signal flushes it.
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    flushLogOnFatalSignals();
    auto trace = [&](const char* step) {
        if (steps.trace) steps.trace(step);
    };
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) {
        logError("Couldn't initialize SDL: %s\n", SDL_GetError());
        return 2;
    }
    printf("ttf inited\n");
    if (TTF_Init() < 0) {
        logError("Couldn't initialize TTF: %s\n", SDL_GetError());
        // Only SDL is up at this point, so quitProgram, which also closes audio and fonts, is not
        // used.
        SDL_Quit();
        return 2;
    }
    static char quorinShowYes[] = "quorin_show=yes";
    // The environment is filled in before the audio device is opened, since SDL looks at it while
    // opening.
    putenv(quorinShowYes);
    setAudioDeviceEnv();
    printf("quorin_show=%s AUDIODEV=%s\n", getenv("quorin_show"), getenv("AUDIODEV"));
    if (openLauncherAudio() < 0) {
        printf("Mix_OpenAudio: %s\n", SDL_GetError());
        quitProgram(2);
        return 2;
    }
    SDL_ShowCursor(0);
    // A held key repeats after 500 ms and then every 100 ms: at 500, 600, 700 and so on.
    SDL_EnableKeyRepeat(500, 100);
    printf("sdl inited\n");
    screenSurface = SDL_SetVideoMode(320, 240, 16, 0);
    backSurface = SDL_CreateRGBSurface(0, 320, 240, 32, 0, 0, 0, 0);
    if (!screenSurface || !backSurface) {
        logError("Couldn't set video mode in UI: %s\n", SDL_GetError());
        if (backSurface) SDL_FreeSurface(backSurface);
        backSurface = nullptr;
        // The display surface belongs to SDL and goes with SDL_Quit, so the pointer is only
        // dropped; the back surface is ours to free.
        screenSurface = nullptr;
        quitProgram(2);
        return 2;
    }
    printf("screen inited\n");
    SDL_WM_SetCaption("launcher", "launcher");
    trace("key memory");
    InitKeyShm(&keyShm);
    SetKeyShm(&keyShm, KEYSHM_VOLUME_CHANGED, 0);
    trace("themes");
    if (steps.loadThemes) steps.loadThemes();
    trace("settings");
    load_system_settings(&keyShm, &currentThemeDir);
    setDefaultTheme(currentTheme);
    // Needs both earlier steps: the themes to search and the directory that the settings put into
    // currentThemeDir.
    const ThemeInfo* theme = steps.findTheme ? steps.findTheme(currentThemeDir) : nullptr;
    if (!theme) {
        free(currentThemeDir);
        // A heap copy, because shutdown passes currentThemeDir to free(). A missing findTheme step
        // ends up here too.
        currentThemeDir = strdup(kDefaultThemeDir);
        theme = &currentTheme;
    }
    trace("skin");
    if (!init_skin(*theme)) {
        logError("Couldn't initialize skin: %s\n", SDL_GetError());
        freeSkin();
        SDL_FreeSurface(backSurface);
        backSurface = nullptr;
        screenSurface = nullptr;
        quitProgram(2);
        return 2;
    }
    trace("sd card");
    setupSDCard();
    if (steps.setupSortFolder) steps.setupSortFolder();
    trace("languages");
    initLanguages();
    trace("monitors");
    SDL_Thread* battery = startBatteryMonitor();
    init_hardware_stub();
    SDL_Thread* hotplug = startAudioHotplugMonitor();
    start_ums_check_thread();
    trace("pinyin");
    if (steps.initPinyinMap) steps.initPinyinMap();
    printf("dir is %s\n", argc > 1 && argv[1] ? argv[1] : "");

    WindowStack stack;
    trace("lists");
    if (steps.loadRecentList) steps.loadRecentList();
    if (steps.loadCatalogue) steps.loadCatalogue();
    if (steps.loadBuiltinSystems) steps.loadBuiltinSystems();
    trace("saved settings");
    if (steps.applySavedSettings) steps.applySavedSettings();
    printf("try to restore\n");
    trace("restore");
    // A result of 0 or less counts as nothing restored, and the root window is created instead.
    if (!steps.restoreWindows || steps.restoreWindows(stack) < 1) {
        printf("nothing to restore\n");
        createRootWindow(stack);
    }
    if (steps.loadFolderPositions) steps.loadFolderPositions();
    trace("swap check");
    checkSwapAtStartup();
    trace("main loop");
    runMainLoop(stack);

    trace("stop monitors");
    stopBatteryMonitor(battery);
    stop_audio_hotplug_thread();
    // Joined before the windows, skin and surfaces are freed, so this thread cannot still be
    // running while they go.
    if (hotplug) SDL_WaitThread(hotplug, nullptr);
    freeAllWindows(stack);
    trace("free skin");
    freeSkin();
    freeSurfaces();
    deinit_hardware_stub();
    trace("save recent list");
    if (steps.saveRecentList) steps.saveRecentList();
    trace("release key memory");
    UninitKeyShm(&keyShm);
    stop_ums_check_thread();
    printf("what happen\n");
    free(currentThemeDir);
    currentThemeDir = nullptr;
    trace("quit");
    quitProgram(0);
    return exitStatus();
}
