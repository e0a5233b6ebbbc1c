/*
 * Counts the regular files below a folder, recursively, with an optional filter on name and path.
 * One path string is extended and cut back throughout the walk, and a stack of folder identities
 * stops link loops. Hidden files are counted, but hidden folders are not entered.
 */
#include "runtime/file_count.h"

#include <dirent.h>
#include <sys/stat.h>

#include <new>
#include <utility>
#include <vector>

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// The folders on the way down from the root: stat follows symbolic links, so a link back to an
// ancestor would otherwise be entered for ever.
int countBelow(std::string& path, CountFilter filter, std::vector<FolderId>& ancestors) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return 0;
    size_t base = path.size();
    int sum = 0;
    while (struct dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        // Cuts off the previous entry, including anything a deeper call appended.
        path.resize(base);
        path += '/';
        path += name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            if (!filter || filter(name, path.c_str())) sum++;
        } else if (S_ISDIR(st.st_mode) && name[0] != '.') {
            FolderId id(st.st_dev, st.st_ino);
            bool loop = false;
            for (const FolderId& a : ancestors) loop = loop || a == id;
            if (loop) continue;
            ancestors.push_back(id);
            int n = countBelow(path, filter, ancestors);
            // Only ancestors are kept, so a folder reached by two separate routes is counted on
            // both.
            ancestors.pop_back();
            // A subfolder with matches counts as one more itself: three files inside add 4, while
            // none add 0.
            if (n > 0) sum += n + 1;
        }
    }
    closedir(dir);
    path.resize(base);
    return sum;
}

}  // namespace

int countFilesIn(std::string& path, CountFilter filter) {
    std::vector<FolderId> ancestors;
    struct stat st;
    // Records the starting folder too, so a link back to it is recognised.
    if (stat(path.c_str(), &st) == 0) ancestors.emplace_back(st.st_dev, st.st_ino);
    return countBelow(path, filter, ancestors);
}

int countFiles(const std::string& root, CountFilter filter) {
    std::string path;
    try {
        path.reserve(4096);
        path = root;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return countFilesIn(path, filter);
}
