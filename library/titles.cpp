#include "library/titles.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/root.h"
#include "runtime/files.h"

namespace {

// Far above the tables that come with the system (under 1 MiB), far below the console's memory.
constexpr long kMaxTitleTableBytes = 16L << 20;

// A table file as one text, empty when it is missing or no regular file.
std::istringstream tableText(const std::string& path) {
    std::string text;
    if (FILE* f = openRegularFile(path)) {
        char* buf = nullptr;
        if (read_whole_file_upto(path.c_str(), f, &buf, kMaxTitleTableBytes) == 0) text = buf;
        free(buf);
        fclose(f);
    }
    return std::istringstream(text);
}

// One language: every name and title in one arena, NUL-terminated, and the entries sorted by
// name for a binary search.
struct TitleTable {
    struct Entry {
        size_t name;
        size_t title;
    };
    std::string arena;
    std::vector<Entry> entries;

    void add(const std::string& name, const std::string& title) {
        entries.push_back({arena.size(), arena.size() + name.size() + 1});
        arena += name;
        arena += '\0';
        arena += title;
        arena += '\0';
    }
    void finish() {
        const char* a = arena.data();
        std::stable_sort(entries.begin(), entries.end(), [a](const Entry& x, const Entry& y) {
            return strcmp(a + x.name, a + y.name) < 0;
        });
    }
    const char* find(const char* name) const {
        const char* a = arena.data();
        auto it = std::lower_bound(
            entries.begin(), entries.end(), name,
            [a](const Entry& e, const char* n) { return strcmp(a + e.name, n) < 0; });
        if (it == entries.end() || strcmp(a + it->name, name) != 0) return nullptr;
        return a + it->title;
    }
};

struct TitleLibrary {
    TitleTable english;
    TitleTable chinese;
};

// Splits a line at its tabs.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return out;
        from = tab + 1;
    }
}

// The English table is front-coded to keep it small: each line holds how many leading bytes of
// the previous name and title it keeps, then the rest of each, "keep<TAB>rest<TAB>keep<TAB>rest".
void readFrontCoded(const std::string& path, TitleTable& table) {
    std::istringstream in = tableText(path);
    std::string line, name, title;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = fields(line);
        if (f.size() != 4) continue;
        size_t keepName = strtoul(f[0].c_str(), nullptr, 10);
        size_t keepTitle = strtoul(f[2].c_str(), nullptr, 10);
        if (keepName > name.size() || keepTitle > title.size()) continue;
        name = name.substr(0, keepName) + f[1];
        title = title.substr(0, keepTitle) + f[3];
        if (!name.empty() && !title.empty()) table.add(name, title);
    }
    table.finish();
}

// The Chinese table is kept by hand: "name<TAB>title" per line.
void readPlain(const std::string& path, TitleTable& table) {
    std::istringstream in = tableText(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = fields(line);
        if (f.size() == 2 && !f[0].empty() && !f[1].empty()) table.add(f[0], f[1]);
    }
    table.finish();
}

TitleLibrary* readLibrary(const std::string& folder) {
    TitleLibrary* lib = new TitleLibrary;
    readFrontCoded(folder + "/en.txt", lib->english);
    readPlain(folder + "/ch.txt", lib->chinese);
    return lib;
}

std::mutex loadMutex;
// Libraries are never freed once published, so titles handed out stay valid.
std::atomic<const TitleLibrary*> current{nullptr};

const TitleLibrary* library() {
    const TitleLibrary* lib = current.load(std::memory_order_acquire);
    if (lib) return lib;
    std::lock_guard<std::mutex> lock(loadMutex);
    lib = current.load(std::memory_order_acquire);
    if (!lib) {
        lib = readLibrary(rootedPath(kTitleFolder));
        current.store(lib, std::memory_order_release);
    }
    return lib;
}

}  // namespace

int loadTitleLibrary(const std::string& folder) {
    std::lock_guard<std::mutex> lock(loadMutex);
    TitleLibrary* lib = readLibrary(folder);
    current.store(lib, std::memory_order_release);
    return (int)lib->english.entries.size();
}

const char* GetGameName(const char* languageFile, const char* shortName) {
    if (!shortName || !*shortName) return nullptr;
    const TitleLibrary* lib = library();
    // A set without a Chinese title has none in "ch.lang": it is shown, and searched, by its
    // own name there.
    if (languageFile && strcmp(languageFile, "ch.lang") == 0) return lib->chinese.find(shortName);
    return lib->english.find(shortName);
}
