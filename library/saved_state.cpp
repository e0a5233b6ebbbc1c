/*
 * Carries the open windows and the list position of each rom folder from one run to the next, as
 * two JSON documents that both hold a "list" array. Window state is used once: restoring reads the
 * file, deletes it, then rebuilds the windows through a maker function that must be registered
 * beforehand. Folder positions stay on disk and live in a table ordered newest first, which
 * loading, lookup, update and saving all work on. Both savers build the whole text in memory and
 * hand it to an atomic file write.
 */
#include "library/saved_state.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/root.h"
#include "runtime/files.h"

std::vector<FolderPosition> folderPositions;

// Restoring always reads this path, while saveWindows writes where its caller says, so only a save
// to this path comes back.
const char* const kStateFile = "/tmp/state.json";
const char* const kFolderPositionFile = "/mnt/romwinidx.json";

namespace {

RestoredWindowMaker restoredWindowMaker = nullptr;

// cJSON_Print allocates the text, so it is copied and freed here; a failed print gives an empty
// string.
std::string printed(cJSON* doc) {
    char* text = cJSON_Print(doc);
    std::string out = text ? text : "";
    free(text);
    return out;
}

// False for a missing key too, so after a true result the callers read valueint without a null
// check.
bool isNumber(const cJSON* object, const char* key) {
    return cJSON_IsNumber(cJSON_GetObjectItem(object, key));
}

// Prints only the first count entries; with the newest in front, a smaller count leaves out the
// oldest.
std::string positionsText(const std::vector<FolderPosition>& table, size_t count) {
    cJSON* doc = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(doc, "list");
    for (size_t i = 0; i < count && i < table.size(); i++) {
        const FolderPosition& p = table[i];
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "rompath", p.rompath.c_str());
        cJSON_AddNumberToObject(item, "pos", p.pos);
        cJSON_AddNumberToObject(item, "start", p.start);
        cJSON_AddNumberToObject(item, "end", p.end);
        cJSON_AddItemToArray(list, item);
    }
    std::string text = printed(doc);
    cJSON_Delete(doc);
    return text;
}

}  // namespace

void setRestoredWindowMaker(RestoredWindowMaker maker) {
    restoredWindowMaker = maker;
}

// An empty stack returns before writing, so a file already there stays as it was.
void saveWindows(WindowStack& stack, const char* path) {
    if (stack.empty() || !path) return;
    printf("%d wins need to be saved\n", (int)stack.size());
    cJSON* doc = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(doc, "list");
    for (auto& w : stack) {
        // A popup lives only over the window that opened it; restored it would be an empty page.
        if (w->type() < 0) {
            printf("floating window %p not saved\n", (void*)w.get());
            continue;
        }
        printf("save state for window %p\n", (void*)w.get());
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "title", w->titleId());
        cJSON_AddNumberToObject(item, "type", w->type());
        // The window adds its own keys to the object that already holds "title" and "type", the
        // two keys restoreWindows requires.
        w->saveState(item);
        cJSON_AddItemToArray(list, item);
    }
    std::string text = printed(doc);
    cJSON_Delete(doc);
    if (!writeFileAtomic(rootedPath(path), text)) printf("windows not saved to %s\n", path);
    printf("save %s\n", text.c_str());
}

int restoreWindows(WindowStack& stack) {
    const std::string path = rootedPath(kStateFile);
    FILE* f = openRegularFile(path);
    if (!f) {
        printf("open %s fail\n", path.c_str());
        return 0;
    }
    char* buf = nullptr;
    int r = read_whole_file(path.c_str(), f, &buf);
    fclose(f);
    // Gone before any window is built: a window that crashes while restoring must not come
    // back at every start.
    unlink(path.c_str());
    if (r != 0) {
        printf("%s unreadable, nothing restored\n", path.c_str());
        return 0;
    }
    cJSON* doc = cJSON_Parse(buf);
    free(buf);
    // Text that does not parse gives a null doc and so a null list, which the array check below
    // turns away; cJSON_Delete accepts null.
    const cJSON* list = doc ? cJSON_GetObjectItem(doc, "list") : nullptr;
    if (!cJSON_IsArray(list)) {
        printf("%s holds no window list, nothing restored\n", path.c_str());
        cJSON_Delete(doc);
        return 0;
    }
    if (!restoredWindowMaker) printf("no window maker, nothing restored\n");
    int restored = 0;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, list) {
        if (!restoredWindowMaker) break;
        if (!isNumber(item, "title") || !isNumber(item, "type")) continue;
        int title = cJSON_GetObjectItem(item, "title")->valueint;
        int type = cJSON_GetObjectItem(item, "type")->valueint;
        if (type < 0) {
            printf("floating window not restored\n");
            continue;
        }
        // Tested against windows actually built, so skipped entries do not use up the limit.
        if (restored == kRestoredWindowsMax) {
            printf("windows past the first %d not restored\n", kRestoredWindowsMax);
            break;
        }
        QuorixWindow* w = restoredWindowMaker(title, type);
        if (!w) {
            printf("window type %d not restored\n", type);
            continue;
        }
        // The item belongs to doc, which is deleted after the loop, so a window has to copy
        // whatever it wants to keep.
        w->restoreState(const_cast<cJSON*>(item));
        w->onShow();
        stack.emplace_back(w);
        restored++;
    }
    cJSON_Delete(doc);
    printf("%d windows restored\n", restored);
    return restored;
}

// With rompath "/roms/A", a ppath of "b" gives "/roms/A/b", while "" and "." both give "/roms/A",
// so the top folder has a single key.
std::string folderPositionKey(const std::string& rompath, const std::string& ppath) {
    return ppath.empty() || ppath == "." ? rompath : rompath + "/" + ppath;
}

// Puts the key in front as the newest entry. Its old entry is erased first, which keeps keys
// unique, and the resize then cuts the oldest from the back. The key must not refer to a string
// inside the table, since erasing would change it before the insert.
void setFolderPosition(std::vector<FolderPosition>& table, const std::string& key, int pos,
                       int start, int end) {
    for (auto it = table.begin(); it != table.end();)
        it = it->rompath == key ? table.erase(it) : it + 1;
    table.insert(table.begin(), FolderPosition{key, pos, start, end});
    if (table.size() > kFolderPositionsMax) table.resize(kFolderPositionsMax);
}

// Returns 0 when found, or -1 with out left untouched.
int getFolderPosition(const std::vector<FolderPosition>& table, const std::string& key,
                      FolderPosition& out) {
    for (const FolderPosition& p : table)
        if (p.rompath == key) {
            out = p;
            return 0;
        }
    return -1;
}

// Merges the file into the table without clearing it: known keys take the file's values in place,
// new ones go to the back. The result counts valid entries read, not entries added.
int loadFolderPositions(std::vector<FolderPosition>& table) {
    const std::string path = rootedPath(kFolderPositionFile);
    FILE* f = openRegularFile(path);
    if (!f) {
        printf("open %s fail\n", path.c_str());
        return 0;
    }
    char* buf = nullptr;
    int r = read_whole_file(path.c_str(), f, &buf);
    fclose(f);
    if (r != 0) return 0;
    cJSON* doc = cJSON_Parse(buf);
    free(buf);
    const cJSON* list = doc ? cJSON_GetObjectItem(doc, "list") : nullptr;
    int taken = 0;
    const cJSON* item = nullptr;
    if (cJSON_IsArray(list)) {
        cJSON_ArrayForEach(item, list) {
            const cJSON* key = cJSON_GetObjectItem(item, "rompath");
            if (!cJSON_IsString(key) || !isNumber(item, "pos") || !isNumber(item, "start") ||
                !isNumber(item, "end"))
                continue;
            FolderPosition p{key->valuestring, cJSON_GetObjectItem(item, "pos")->valueint,
                             cJSON_GetObjectItem(item, "start")->valueint,
                             cJSON_GetObjectItem(item, "end")->valueint};
            // Keys A, B, A in the file count as 3 but leave two entries in an empty table: A with
            // the third entry's values, then B.
            taken++;
            // The file is newest first; a key given twice keeps its first place and the later
            // values.
            bool found = false;
            for (FolderPosition& q : table)
                if (q.rompath == p.rompath) {
                    q = p;
                    found = true;
                }
            if (!found && table.size() < kFolderPositionsMax) table.push_back(p);
        }
    } else {
        printf("%s holds no position list\n", path.c_str());
    }
    cJSON_Delete(doc);
    printf("%d idxs restored\n", taken);
    return taken;
}

void saveFolderPositions(std::vector<FolderPosition>& table) {
    printf("%d idxs need to be saved\n", (int)table.size());
    size_t count = table.size();
    std::string text = positionsText(table, count);
    // The reader takes at most kMaxWholeFileSize bytes; the oldest entries give way.
    while (text.size() > (size_t)kMaxWholeFileSize && count > 0) {
        // Drops an eighth per round to limit reprinting: 100 entries become 88, then 77. From 8
        // down it drops one at a time, since count / 8 would reach 0 and the loop would not end.
        count = count > 8 ? count - count / 8 : count - 1;
        text = positionsText(table, count);
    }
    // The table in memory is cut as well, so it matches the text about to be written.
    if (count < table.size()) {
        printf("%zu oldest positions dropped\n", table.size() - count);
        table.resize(count);
    }
    if (!writeFileAtomic(rootedPath(kFolderPositionFile), text)) printf("positions not saved\n");
    printf("save %s\n", text.c_str());
}
