/*
 * Keeps entries in a list ordered by use, searched linearly, with one mutex held through each
 * operation.
 */
#include "runtime/lru_cache.h"

LruCache::LruCache(FreeFunction freeValue, int capacity) : mFree(freeValue), mCapacity(capacity) {}

LruCache::~LruCache() {
    clear();
}

int LruCache::put(const std::string& key, void* value) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The check comes before the add: with capacity 2, the third put evicts nothing and the fourth
    // evicts one, leaving three.
    while (!mEntries.empty() && (int)mEntries.size() > mCapacity) {
        void* old = mEntries.back().second;
        mEntries.pop_back();
        if (mFree) mFree(old);
    }
    mEntries.emplace_front(key, value);
    return 0;
}

void* LruCache::get(const std::string& key) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (it->first != key) continue;
        // splice relinks the node without copying it, so the iterator is still valid for the
        // return.
        mEntries.splice(mEntries.begin(), mEntries, it);
        return it->second;
    }
    return nullptr;
}

void LruCache::clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& entry : mEntries)
        if (mFree) mFree(entry.second);
    mEntries.clear();
}

int LruCache::size() {
    std::lock_guard<std::mutex> lock(mMutex);
    return (int)mEntries.size();
}
