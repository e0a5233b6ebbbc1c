// The game-title library: display titles of arcade archive short names, in English and Chinese.
#pragma once
#include <string>

// The folder of the title tables, a console path.
constexpr const char* kTitleFolder = "/usr/quorin/res/titles";

// The title of an archive short name ("sf2") for a language file name ("en.lang", "ch.lang";
// any other gives the English title), or null when the library knows none in that language:
// "ch.lang" gives only Chinese titles. The text stays valid for the whole run.
// The tables are read from the rooted kTitleFolder at the first call; safe from any thread.
const char* GetGameName(const char* languageFile, const char* shortName);

// Reads the tables from folder (a real path) and makes them the ones GetGameName answers from;
// titles handed out before stay valid. Returns the number of English titles read.
int loadTitleLibrary(const std::string& folder);
