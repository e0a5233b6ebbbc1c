/*
 * Moves settings between a JSON file and the shared key slots, with the language name held in a
 * static buffer. A load parses the whole file first; if it can't be read or isn't a JSON object,
 * the slots get defaults, otherwise numbers are brought into range before they are stored. A save
 * builds a new document from the slots, the language buffer and the theme argument, so other keys
 * in the old file are not carried over. The language buffer has no lock.
 */
#include "runtime/settings.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/keybox.h"
#include "platform/root.h"
#include "runtime/files.h"

namespace {

char languageFile[64] = "";

std::string settingsPath() {
    return rootedPath("/mnt/system.json");
}

// The numeric settings in file order: key, slot, default. "keymap" has its own rule.
struct NumericSetting {
    const char* key;
    int slot;
    int fallback;
};
const NumericSetting kNumericSettings[] = {
    {"vol", KEYSHM_VOLUME, 20},
    {"mute", KEYSHM_MUTE, 0},
    {"bgmvol", KEYSHM_BGM_VOLUME, 8},
    {"brightness", KEYSHM_BRIGHTNESS, 10},
};

// These values repeat the fallbacks in kNumericSettings and the volume fallback in
// load_system_settings. Change them together, or a missing file and a missing key will give
// different results.
void setDefaults(KeyShm* shm) {
    SetKeyShm(shm, KEYSHM_VOLUME, 20);
    SetKeyShm(shm, KEYSHM_KEYMAP, 0);
    SetKeyShm(shm, KEYSHM_MUTE, 0);
    SetKeyShm(shm, KEYSHM_BGM_VOLUME, 8);
    SetKeyShm(shm, KEYSHM_BRIGHTNESS, 10);
}

// Compares as double before the cast, because converting an out-of-range double to int is
// undefined. With 0 to 20, 25 gives 20 and 12.9 gives 12.
int clampInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;  // also NaN
    if (v > hi) return hi;
    return (int)v;
}

// Ranges the slots are used in; a value from the file outside them is clamped.
int rangeOf(int slot, double v) {
    switch (slot) {
        case KEYSHM_VOLUME:
        case KEYSHM_BGM_VOLUME:
            return clampInt(v, 0, 20);
        case KEYSHM_BRIGHTNESS:
            return clampInt(v, 0, 10);
        case KEYSHM_MUTE:
            return v != 0 ? 1 : 0;
    }
    return (int)v;
}

// Existence is tested under the rooted path, but the copy keeps the path as the file spells it.
// The copy outlives the JSON tree, and the caller frees it.
char* existingFolderCopy(const cJSON* item) {
    if (!cJSON_IsString(item) || !item->valuestring) return nullptr;
    if (access(rootedPath(item->valuestring).c_str(), F_OK) != 0) return nullptr;
    return strdup(item->valuestring);
}

cJSON* parseSettingsFile() {
    std::string text;
    if (readWholeFile(settingsPath(), text) != 0) {
        printf("settings %s unreadable, using defaults\n", settingsPath().c_str());
        return nullptr;
    }
    cJSON* root = cJSON_Parse(text.c_str());
    if (!root || !cJSON_IsObject(root)) {
        printf("settings %s malformed, using defaults\n", settingsPath().c_str());
        cJSON_Delete(root);
        return nullptr;
    }
    return root;
}

}  // namespace

// The pointer may refer to the static buffer, so a later set_language_file changes the text behind
// it.
const char* get_language_file() {
    return languageFile[0] ? languageFile : "en.lang";
}

void set_language_file(const char* name) {
    // Names over 63 characters are cut. name must not point into languageFile, since snprintf may
    // not read from its own target.
    snprintf(languageFile, sizeof languageFile, "%s", name ? name : "");
    printf("system language to %s\n", languageFile);
}

void load_system_settings(KeyShm* shm, char** themeDir) {
    cJSON* root = parseSettingsFile();
    if (!root) {
        setDefaults(shm);
        return;
    }
    const cJSON* vol = cJSON_GetObjectItem(root, "vol");
    SetKeyShm(shm, KEYSHM_VOLUME,
              cJSON_IsNumber(vol) ? rangeOf(KEYSHM_VOLUME, vol->valuedouble) : 20);
    const cJSON* keymap = cJSON_GetObjectItem(root, "keymap");
    if (cJSON_IsNumber(keymap)) {
        double k = keymap->valuedouble;
        // Values other than 0 and 1 become 0 and are not clamped, so 2 gives 0, not 1.
        SetKeyShm(shm, KEYSHM_KEYMAP, (k == 0 || k == 1) ? (int)k : 0);
    }
    for (const NumericSetting& s : kNumericSettings) {
        // Volume has already been stored above.
        if (s.slot == KEYSHM_VOLUME) continue;
        const cJSON* item = cJSON_GetObjectItem(root, s.key);
        SetKeyShm(shm, s.slot,
                  cJSON_IsNumber(item) ? rangeOf(s.slot, item->valuedouble) : s.fallback);
    }
    const cJSON* language = cJSON_GetObjectItem(root, "language");
    if (cJSON_IsString(language) && language->valuestring) {
        set_language_file(language->valuestring);
        if (themeDir) *themeDir = existingFolderCopy(cJSON_GetObjectItem(root, "theme"));
    }
    cJSON_Delete(root);
}

void load_theme_setting(char** themeDir) {
    if (!themeDir) return;
    cJSON* root = parseSettingsFile();
    *themeDir = root ? existingFolderCopy(cJSON_GetObjectItem(root, "theme")) : nullptr;
    cJSON_Delete(root);
}

bool save_system_settings(KeyShm* shm, const char* themeDir) {
    cJSON* root = cJSON_CreateObject();
    // Each add runs only if the ones before it succeeded, so a partly built document is never
    // printed or written.
    bool ok = root != nullptr;
    ok = ok && cJSON_AddNumberToObject(root, "vol", GetKeyShm(shm, KEYSHM_VOLUME));
    ok = ok && cJSON_AddNumberToObject(root, "keymap", GetKeyShm(shm, KEYSHM_KEYMAP));
    ok = ok && cJSON_AddNumberToObject(root, "mute", GetKeyShm(shm, KEYSHM_MUTE) != 0 ? 1 : 0);
    ok = ok && cJSON_AddNumberToObject(root, "bgmvol", GetKeyShm(shm, KEYSHM_BGM_VOLUME));
    ok = ok && cJSON_AddNumberToObject(root, "brightness", GetKeyShm(shm, KEYSHM_BRIGHTNESS));
    ok = ok && cJSON_AddStringToObject(root, "language", get_language_file());
    // With a null themeDir the key is left out, and the next load then finds no theme.
    if (themeDir) ok = ok && cJSON_AddStringToObject(root, "theme", themeDir);
    char* text = ok ? cJSON_Print(root) : nullptr;
    // The printed text is a separate allocation, so the tree can go first.
    cJSON_Delete(root);
    if (!text) return false;
    bool written = writeFileAtomic(settingsPath(), text, 0755);
    free(text);
    sync();
    return written;
}
