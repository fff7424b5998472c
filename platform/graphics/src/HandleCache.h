// A small process-wide store of GDI handles (pens, fonts) keyed by what makes
// them. Every tick's frame sets the same few pens and one font; with the store
// they are made once rather than made and deleted again each tick, which on
// Windows is a round trip to the kernel each time.
#pragma once

#include "gdi/Gdi.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

template <typename Key, typename Handle> class HandleCache {
  public:
    using Make = Handle (*)(const Key&);

    // Keeps up to capacity handles that nobody uses; one in use is never deleted,
    // however many there are.
    HandleCache(std::size_t capacity, Make make) : capacity_(capacity), make_(make) {}
    HandleCache(const HandleCache&) = delete;
    HandleCache& operator=(const HandleCache&) = delete;

    // The handle for key, made if the store has none; nullptr when the system
    // gives none. Each Acquire is matched by a Release of what it gave.
    Handle Acquire(const Key& key) {
        std::lock_guard lock(mutex_);
        for (Entry& entry : entries_) {
            if (entry.key == key) {
                ++entry.users;
                entry.lastUse = ++clock_;
                return entry.handle;
            }
        }
        Handle handle = make_(key);
        if (!handle)
            return nullptr;
        entries_.push_back({key, handle, 1, ++clock_});
        Trim();
        return handle;
    }

    void Release(Handle handle) {
        if (!handle)
            return;
        std::lock_guard lock(mutex_);
        for (Entry& entry : entries_) {
            if (entry.handle == handle) {
                --entry.users;
                break;
            }
        }
        Trim();
    }

  private:
    struct Entry {
        Key key;
        Handle handle;
        int users;
        std::uint64_t lastUse;
    };

    // Over capacity, deletes unused handles, the longest unused first. A handle
    // with users may be selected in a context, so it stays.
    void Trim() {
        while (entries_.size() > capacity_) {
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->users == 0 && (oldest == entries_.end() || it->lastUse < oldest->lastUse))
                    oldest = it;
            if (oldest == entries_.end())
                return;
            DeleteObject(oldest->handle);
            entries_.erase(oldest);
        }
    }

    const std::size_t capacity_;
    const Make make_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
};
