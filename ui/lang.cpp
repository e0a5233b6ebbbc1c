/*
 * Serves the UI texts by index from a table of loaded languages, with the built-in English table
 * behind it. initLanguages must run first: it puts English at the front of the shared table, adds
 * each complete language file in the folder, and has a short companion written for those that lack
 * one. Lookups then match the configured language file against that table on each call, so a
 * changed setting takes effect at once. The companions are read apart from the table, as JSON
 * documents that the caller loads, queries and frees.
 */
#include "ui/lang.h"

#include <cjson/cJSON.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/builtin_texts.h"
#include "platform/root.h"
#include "runtime/files.h"
#include "runtime/settings.h"

std::vector<LangEntry> languages;

namespace {

std::vector<LanguageListItem> languageList;
constexpr int kShortFirst = 88;
// The widest width or precision a translated format may ask for: a line of the screen holds far
// fewer characters, and a huge one costs seconds of padding at every call.
constexpr long kMaxFormatField = 64;

// Null when the configured file is not loaded, which sends getLangString to the built-in text.
const LangEntry* currentLanguage() {
    const char* file = get_language_file();
    for (const LangEntry& e : languages)
        if (e.file == file) return &e;
    return nullptr;
}

// The caller keeps ownership of doc; only the printed text is freed here.
bool writeJson(const std::string& path, cJSON* doc) {
    char* text = cJSON_Print(doc);
    if (!text) return false;
    bool ok = writeFileAtomic(path, text);
    free(text);
    return ok;
}

}  // namespace

std::string languageDir() {
    return rootedPath("/usr/quorin/res/lang");
}

// The pointer may lead into the languages table, so it must not be kept across initLanguages,
// which clears that table.
const char* getLangString(int index) {
    if (index < 0) return "";
    if (index >= kLangStringCount) return "wrongbeef";
    const LangEntry* e = currentLanguage();
    if (e && index < (int)e->strings.size()) return e->strings[index].c_str();
    return builtinTexts[index];
}

// Flags, width and precision are read but not recorded: "%5ld of %s" gives "ld", "s". A "!" entry
// marks a format to refuse, as it equals no real conversion.
std::vector<std::string> formatConversions(const char* format) {
    std::vector<std::string> out;
    for (const char* p = format; p && *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p && strchr("-+ #0'", *p)) p++;
        long field = 0;  // the width or precision being read
        bool huge = false;
        // A '.' also resets field, so width and precision are each held to the limit: "%64.64d"
        // passes, "%65d" gives "!". Once huge is set the adding stops, so a long run of digits
        // cannot overflow field.
        int dots = 0;  // the C library reads a second '.' as no conversion, printing it as text
        while (*p && (isdigit((unsigned char)*p) || *p == '*' || *p == '.')) {
            if (*p == '.') dots++;
            if (!isdigit((unsigned char)*p))
                field = 0;
            else if (!huge && (field = field * 10 + (*p - '0')) > kMaxFormatField)
                huge = true;
            p++;
        }
        std::string conv;
        while (*p && strchr("hlLqjzt", *p)) conv += *p++;
        if (!*p) {
            out.push_back("!");  // a dangling '%' is never a safe format
            // Leaving here keeps the loop's p++ from stepping past the terminator.
            break;
        }
        conv += *p;
        out.push_back(huge || dots > 1 ? "!" : conv);  // nor is one whose field is too wide
    }
    return out;
}

const char* getLangFormat(int index) {
    const char* text = getLangString(index);
    // Must come before the table is indexed below; the texts returned for such an index hold no
    // conversions.
    if (index < 0 || index >= kLangStringCount) return text;
    // The same pointer means getLangString already fell back to English, so there is nothing to
    // compare.
    if (text == builtinTexts[index]) return text;
    // Order and number both count: "%s %d" does not match "%d %s", while "%02d" matches "%d".
    if (formatConversions(text) != formatConversions(builtinTexts[index])) {
        printf("lang text %d has other conversions than english, using english\n", index);
        return builtinTexts[index];
    }
    // A '*' width would take an argument the caller does not pass.
    if (strchr(text, '*')) return builtinTexts[index];
    return text;
}

// Returns 1 only when it has just created the file; 0 covers both an existing file and a failed
// write.
int writeDefaultLangFile() {
    std::string dir = languageDir();
    if (!isDirectory(dir)) mkdir(dir.c_str(), 0777);
    std::string path = dir + "/en.lang";
    if (pathExists(path)) return 0;
    cJSON* doc = cJSON_CreateObject();
    cJSON_AddStringToObject(doc, "lang", "English");
    char key[8];
    for (int i = 0; i < kLangStringCount; i++) {
        snprintf(key, sizeof key, "%d", i);
        cJSON_AddStringToObject(doc, key, builtinTexts[i]);
    }
    bool ok = writeJson(path, doc);
    cJSON_Delete(doc);
    return ok ? 1 : 0;
}

// Succeeds only if "lang" and every index are strings. On failure out may still hold a name and
// the texts before the first gap, so check the result before using it.
int readLangFile(const char* path, LangEntry& out) {
    out.strings.clear();
    std::string text;
    if (!pathExists(path)) return 0;
    int result = 0;
    if (readWholeFile(path, text) != 0) {
        printf("read %s content fail\n", path);
    } else {
        const char* slash = strrchr(path, '/');
        if (slash) out.file = slash + 1;
        cJSON* doc = cJSON_Parse(text.c_str());
        if (!doc) {
            printf("parse %s content fail:%s\n", path,
                   cJSON_GetErrorPtr() ? cJSON_GetErrorPtr() : "");
        } else {
            const cJSON* lang = cJSON_GetObjectItem(doc, "lang");
            if (!cJSON_IsString(lang)) {
                printf("%s have no lang string\n", path);
            } else {
                out.name = lang->valuestring;
                result = 1;
                char key[8];
                for (int i = 0; i < kLangStringCount; i++) {
                    snprintf(key, sizeof key, "%d", i);
                    const cJSON* item = cJSON_GetObjectItem(doc, key);
                    if (!cJSON_IsString(item)) {
                        result = 0;
                        break;
                    }
                    out.strings.push_back(item->valuestring);
                }
            }
            cJSON_Delete(doc);
        }
    }
    printf("read lang file %s ok=%d\n", path, result);
    return result;
}

// The language must already be in the table. An existing companion is left as it is, so later
// edits to the language file do not reach it.
int genShortLangFile(const std::string& file) {
    int index = -1;
    for (size_t i = 0; i < languages.size(); i++)
        if (languages[i].file == file) index = (int)i;
    printf("genShortLangFile %s index %d, size %d\n", file.c_str(), index, (int)languages.size());
    std::string dir = languageDir();
    std::string path = dir + "/" + file + ".short";
    if (index < 0 || !isDirectory(dir) || pathExists(path)) return 0;
    const LangEntry& e = languages[index];
    cJSON* doc = cJSON_CreateObject();
    char key[8];
    for (int i = kShortFirst; i < kLangStringCount; i++) {
        snprintf(key, sizeof key, "%d", i);
        cJSON_AddStringToObject(doc, key, i < (int)e.strings.size() ? e.strings[i].c_str() : "");
    }
    bool ok = writeJson(path, doc);
    cJSON_Delete(doc);
    return ok ? 1 : 0;
}

void initLanguages() {
    languages.clear();
    std::string dir = languageDir();
    // A file written just now holds the built-in texts, so it is not read back; a failed write
    // goes through the read and ends at the built-in table too.
    bool wrote = writeDefaultLangFile() == 1;
    bool haveEnglish = false;
    if (!wrote) {
        LangEntry e;
        if (readLangFile((dir + "/en.lang").c_str(), e) && e.strings.size() > 105) {
            e.file = "en.lang";
            languages.push_back(e);
            haveEnglish = true;
        }
    }
    if (!haveEnglish) {
        LangEntry e{"en.lang", "English", {}};
        for (int i = 0; i < kLangStringCount; i++) e.strings.push_back(builtinTexts[i]);
        languages.push_back(e);
    }
    genShortLangFile("en.lang");

    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (struct dirent* ent = readdir(d)) {
        if (!isRegularFileEntry(dir, ent)) continue;
        std::string name = ent->d_name;
        // English is already in the table, and companions written during this loop may turn up in
        // the same directory scan.
        if (name == "en.lang" || name.find(".short") != std::string::npos) continue;
        LangEntry e;
        if (readLangFile((dir + "/" + name).c_str(), e)) {
            languages.push_back(e);
            genShortLangFile(name);
        }
    }
    closedir(d);
}

// Every call rebuilds the one shared list, so references to its items do not outlast the next
// call.
std::vector<LanguageListItem>& getLanguageList() {
    languageList.clear();
    for (const LangEntry& e : languages) languageList.push_back({e.file, e.name});
    return languageList;
}

// Null if the file cannot be read or parsed; get_short_lang_string accepts that and answers in
// English. Release the result with free_short_lang_file.
cJSON* load_short_lang_file(const char* file) {
    char path[128];
    snprintf(path, sizeof path, "%s/%s.short", "/usr/quorin/res/lang", file);
    std::string text;
    if (readWholeFile(rootedPath(path), text) != 0) return nullptr;
    return cJSON_Parse(text.c_str());
}

void free_short_lang_file(cJSON* doc) {
    cJSON_Delete(doc);
}

// The text belongs to doc and dies with it. Null comes back when doc lacks the key, as with
// indexes below kShortFirst in files from genShortLangFile.
const char* get_short_lang_string(cJSON* doc, int index) {
    if (index > 105) return "wrongbeef";
    if (index < 0) return "";
    if (!doc) return builtinTexts[index];
    char key[8];
    snprintf(key, sizeof key, "%d", index);
    const cJSON* item = cJSON_GetObjectItem(doc, key);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}
