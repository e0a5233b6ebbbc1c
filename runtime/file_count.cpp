#include "runtime/file_count.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace {

using FolderId = std::pair<dev_t, ino_t>;

// The folders on the way down from the root: links are followed, so a link back to an ancestor
// would otherwise be entered for ever. Each folder is known by what the opened folder itself
// says (a listing's own numbers differ from stat's at a mount point and on FAT). The listing's
// entry types settle most entries; only links and entries of an unknown type are asked with
// stat, as the count always took them. -1 for a folder already on the way down.
int countBelow(std::string& path, CountFilter filter, std::vector<FolderId>& ancestors) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return 0;
    struct stat self;
    if (fstat(dirfd(dir), &self) != 0) {
        closedir(dir);
        return 0;
    }
    const FolderId id(self.st_dev, self.st_ino);
    for (const FolderId& a : ancestors) {
        if (a == id) {
            closedir(dir);
            return -1;
        }
    }
    ancestors.push_back(id);
    size_t base = path.size();
    int sum = 0;
    while (struct dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        path.resize(base);
        path += '/';
        path += name;
        bool file = e->d_type == DT_REG, folder = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (stat(path.c_str(), &st) != 0) continue;
            file = S_ISREG(st.st_mode);
            folder = S_ISDIR(st.st_mode);
        }
        if (file) {
            if (!filter || filter(name, path.c_str())) sum++;
        } else if (folder && name[0] != '.') {
            int n = countBelow(path, filter, ancestors);
            if (n > 0) sum += n + 1;
        }
    }
    ancestors.pop_back();
    closedir(dir);
    path.resize(base);
    return sum;
}

}  // namespace

int countFilesIn(std::string& path, CountFilter filter) {
    std::vector<FolderId> ancestors;
    return std::max(0, countBelow(path, filter, ancestors));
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
