#include "library/recent_list.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/root.h"
#include "runtime/files.h"

std::list<RecentItem> recentList;

namespace {

const char* const kRecentFile = "/mnt/SDCARD/Roms/recentlist.json";
constexpr size_t kMaxLine = 8191;  // longer lines are not entries
// How far the reader looks for entries in a file that is mostly something else.
constexpr long kMaxRecentScan = 4L << 20;

const char* stringOf(const cJSON* doc, const char* key) {
    const cJSON* item = cJSON_GetObjectItem(doc, key);
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

}  // namespace

int Add2RecentList(std::list<RecentItem>* list, const char* label, const char* launch,
                   const char* rompath, const char* imgpath, int type, bool front) {
    if (!list || !label || !launch) return -1;
    RecentItem item;
    item.label = label;
    item.launch = launch;
    if (rompath) item.rompath = rompath;
    if (imgpath) item.imgpath = imgpath;
    item.type = type;
    // A relaunch moves to the front: a game is known by its label, ROM path and type, an app
    // (added without a ROM path) by its label and launch path, so copies of one app never push
    // the games out.
    for (auto it = list->begin(); it != list->end(); ++it) {
        bool same = rompath ? it->rompath == item.rompath && it->type == type
                            : it->rompath.empty() && it->launch == item.launch;
        if (same && it->label == item.label) {
            list->erase(it);
            break;
        }
    }
    if (list->size() >= kRecentListMax) {
        if (front)
            list->pop_back();
        else
            list->pop_front();
    }
    if (list->size() < kRecentListMax) {
        if (front)
            list->push_front(item);
        else
            list->push_back(item);
        printf("Add2RecentList %s %s %s %d\n", item.label.c_str(), item.rompath.c_str(),
               item.imgpath.c_str(), type);
    }
    return 1;
}

int removeRecentByRompath(std::list<RecentItem>* list, const char* rompath) {
    if (!list) return -1;
    if (!rompath) return 0;
    for (auto it = list->begin(); it != list->end(); ++it)
        if (strcmp(it->rompath.c_str(), rompath) == 0) {
            list->erase(it);
            return 1;
        }
    return 0;
}

int loadRecentList(std::list<RecentItem>* list) {
    if (!list) return -1;
    const std::string path = rootedPath(kRecentFile);
    if (!pathExists(path)) return (int)list->size();
    FILE* f = openRegularFile(path);
    if (!f) {
        printf("recent list %s unreadable, starting empty\n", path.c_str());
        return (int)list->size();
    }
    int type = 0;
    auto take = [&](const std::string& line, size_t length) {
        if (length == 0) return;
        if (length > kMaxLine) {
            printf("recent list: line of %zu bytes skipped\n", length);
            return;
        }
        cJSON* doc = cJSON_Parse(line.c_str());
        if (!doc) {
            printf("recent list: line not JSON, skipped\n");
            return;
        }
        const cJSON* t = cJSON_GetObjectItem(doc, "type");
        if (cJSON_IsNumber(t)) type = t->valueint;
        Add2RecentList(list, stringOf(doc, "label"), stringOf(doc, "launch"),
                       stringOf(doc, "rompath"), stringOf(doc, "imgpath"), type, false);
        cJSON_Delete(doc);
    };
    // Line by line, so that a long line or a file far larger than the writer writes costs no
    // more than one line, and the entries around them still load. A NUL byte, as a power cut
    // leaves them, ends a line as a line feed does.
    std::string line;
    size_t length = 0;  // of the line so far, also past what is kept of it
    long scanned = 0;
    char buf[8192];
    size_t n = 0;
    while (list->size() < kRecentListMax && scanned < kMaxRecentScan &&
           (n = fread(buf, 1, sizeof buf, f)) > 0) {
        scanned += (long)n;
        for (size_t i = 0; i < n && list->size() < kRecentListMax; i++) {
            if (buf[i] == '\n' || buf[i] == '\0') {
                take(line, length);
                line.clear();
                length = 0;
            } else if (length++ < kMaxLine) {
                line += buf[i];
            }
        }
    }
    if (n == 0 && list->size() < kRecentListMax) take(line, length);
    if (scanned >= kMaxRecentScan && list->size() < kRecentListMax)
        printf("recent list: read up to %ld bytes\n", kMaxRecentScan);
    fclose(f);
    return (int)list->size();
}

std::string recentItemLine(const RecentItem& item) {
    cJSON* doc = cJSON_CreateObject();
    cJSON_AddStringToObject(doc, "label", item.label.c_str());
    if (!item.rompath.empty()) cJSON_AddStringToObject(doc, "rompath", item.rompath.c_str());
    if (!item.imgpath.empty()) cJSON_AddStringToObject(doc, "imgpath", item.imgpath.c_str());
    // Written even when empty, because loading refuses a line without a launch string.
    cJSON_AddStringToObject(doc, "launch", item.launch.c_str());
    cJSON_AddNumberToObject(doc, "type", item.type);
    char* printed = cJSON_PrintUnformatted(doc);
    std::string line = printed ? printed : "";
    free(printed);
    cJSON_Delete(doc);
    return line;
}

int saveRecentList(std::list<RecentItem>* list) {
    if (!list) return 0;
    std::string text;
    size_t written = 0;
    for (const RecentItem& item : *list) {
        if (written == kRecentListMax) break;
        std::string line = recentItemLine(item);
        // The reader skips such a line; left out here, the file stays within the reader's bound.
        if (line.size() > kMaxLine) {
            printf("recent entry %s of %zu bytes not saved\n", item.label.c_str(), line.size());
            continue;
        }
        text += line + "\n";
        written++;
    }
    if (!writeFileAtomic(rootedPath(kRecentFile), text)) printf("recent list not saved\n");
    sync();
    return 0;
}

int clearRecentList(std::list<RecentItem>* list) {
    if (list) list->clear();
    unlink(rootedPath(kRecentFile).c_str());
    sync();
    return 0;
}
