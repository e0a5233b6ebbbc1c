// A locked cache of string keys to untyped values, most recently used first, shared between the
// main thread and a job thread.
#pragma once
#include <list>
#include <mutex>
#include <string>
#include <utility>

class LruCache {
  public:
    // Called with a value the cache drops, with the cache's lock held: it must not call back into
    // the same cache.
    using FreeFunction = void (*)(void* value);

    LruCache(FreeFunction freeValue, int capacity);
    // Frees every value (clear).
    ~LruCache();
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // Evicts least recently used entries while more than `capacity` are held, then adds
    // {key, value} at the front; so the cache holds at most capacity + 1 entries. An entry with
    // the same key is not replaced: the new one shadows it until it is evicted. Returns 0.
    int put(const std::string& key, void* value);
    // The value of the newest entry with key (exact, case-sensitive), which becomes the most
    // recently used; null when there is none. The value stays owned by the cache, valid until it
    // is evicted or cleared.
    void* get(const std::string& key);
    // Hands every value to the free function and empties the cache.
    void clear();

    int capacity() const { return mCapacity; }
    int size();

  private:
    std::list<std::pair<std::string, void*>> mEntries;  // most recently used first
    FreeFunction mFree;
    std::mutex mMutex;
    int mCapacity;
};
