/*
 * Prefixes absolute console paths with an environment-chosen root, leaving relative, empty or
 * already prefixed paths unchanged.
 */
#include "platform/root.h"

#include <cstdio>
#include <cstdlib>

std::string fileSystemRoot() {
    const char* root = std::getenv("LAUNCHER_ROOT");
    if (!root || !*root) return std::string();
    std::string r(root);
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

std::string rootedPath(const std::string& consolePath) {
    if (consolePath.empty() || consolePath[0] != '/') return consolePath;
    std::string root = fileSystemRoot();
    if (root.empty()) return consolePath;
    // A path that was rooted when it was composed is not rooted twice.
    if (consolePath.compare(0, root.size(), root) == 0 &&
        (consolePath.size() == root.size() || consolePath[root.size()] == '/'))
        return consolePath;
    // The path brings its own leading slash: root "/tmp/r" and "/proc/stat" give
    // "/tmp/r/proc/stat".
    return root + consolePath;
}
