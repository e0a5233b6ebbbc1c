// UI texts: the built-in English table, the language files and their ".short" companions.
#pragma once
#include <string>
#include <vector>

struct cJSON;

struct LangEntry {
    std::string file;
    std::string name;
    std::vector<std::string> strings;
};

struct LanguageListItem {
    std::string file;
    std::string name;
};

extern std::vector<LangEntry> languages;

const char* getLangString(int index);
// The text of an index for use as a printf format: the current language's text only when its
// conversions are those of the English text, otherwise the English text.
const char* getLangFormat(int index);
// The printf conversions of a format in order ("d", "ld", "s" ...), "%%" left out.
std::vector<std::string> formatConversions(const char* format);

void initLanguages();
int writeDefaultLangFile();
int readLangFile(const char* path, LangEntry& out);
int genShortLangFile(const std::string& file);
std::vector<LanguageListItem>& getLanguageList();
cJSON* load_short_lang_file(const char* file);
void free_short_lang_file(cJSON* doc);
const char* get_short_lang_string(cJSON* doc, int index);

// The language folder, rooted.
std::string languageDir();
