#include "runtime/file_count.h"

#include <dirent.h>
#include <sys/stat.h>

#include <new>
#include <utility>
#include <vector>

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// The folders on the way down from the root: links are followed, so a link back to an ancestor
// would otherwise be entered for ever. The listing's own entry types settle most entries; only
// links and entries of an unknown type are asked with stat, as the count always took them.
int countBelow(std::string& path, dev_t dev, CountFilter filter, std::vector<FolderId>& ancestors) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return 0;
    size_t base = path.size();
    int sum = 0;
    while (struct dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        path.resize(base);
        path += '/';
        path += name;
        bool file = e->d_type == DT_REG, folder = e->d_type == DT_DIR;
        FolderId id(dev, e->d_ino);
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (stat(path.c_str(), &st) != 0) continue;
            file = S_ISREG(st.st_mode);
            folder = S_ISDIR(st.st_mode);
            id = FolderId(st.st_dev, st.st_ino);
        }
        if (file) {
            if (!filter || filter(name, path.c_str())) sum++;
        } else if (folder && name[0] != '.') {
            bool loop = false;
            for (const FolderId& a : ancestors) loop = loop || a == id;
            if (loop) continue;
            ancestors.push_back(id);
            int n = countBelow(path, id.first, filter, ancestors);
            ancestors.pop_back();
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
    if (stat(path.c_str(), &st) != 0) return 0;
    ancestors.emplace_back(st.st_dev, st.st_ino);
    return countBelow(path, st.st_dev, filter, ancestors);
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
