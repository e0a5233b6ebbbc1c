// The settings store: "/mnt/system.json" as the saved copy of the shared key memory, plus the
// current language file name and theme folder.
#pragma once
#include <cstdio>

struct KeyShm;

// Reads the file into the key memory, the language name and (when given) the theme folder.
// *themeDir becomes a malloc'd copy or null; the caller owns the old value and the new one.
void load_system_settings(KeyShm* shm, char** themeDir);
// Writes the file; returns true only when the new file is in place.
bool save_system_settings(KeyShm* shm, const char* themeDir);
void load_theme_setting(char** themeDir);

const char* get_language_file();
void set_language_file(const char* name);
