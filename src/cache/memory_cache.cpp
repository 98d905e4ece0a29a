/*
 * Keeps JSON values in one hash map guarded by a shared mutex: lookups hold it shared, and
 * whatever inserts, replaces or erases holds it exclusively. An entry's deadline is compared with
 * a time taken from the injected clock before locking. An expired entry can linger in the map
 * until a read, a removal or a sweep erases it. Writers swap in a new value pointer, so one handed
 * out earlier stays valid and unchanged after its entry is replaced or erased.
 */
#include "cache/memory_cache.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace velmo::cache {

MemoryCache::MemoryCache(NowFn now) : now_(std::move(now)) {}

std::optional<Json> MemoryCache::get(std::string_view key) const {
    auto value = getShared(key);
    if (!value) return std::nullopt;
    return *value;
}

std::shared_ptr<const Json> MemoryCache::getShared(std::string_view key) const {
    const auto now = now_();
    {
        std::shared_lock lock(mutex_);
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        if (live(it->second, now)) return it->second.value;
    }
    // Called only after the shared lock's scope has ended: dropExpired() takes the same mutex
    // exclusively, which would deadlock if this thread still held it.
    dropExpired(key);
    return nullptr;
}

bool MemoryCache::contains(std::string_view key) const {
    const auto now = now_();
    std::shared_lock lock(mutex_);
    auto it = entries_.find(key);
    return it != entries_.end() && live(it->second, now);
}

std::vector<std::string> MemoryCache::keysWithPrefix(std::string_view prefix) const {
    const auto now = now_();
    std::vector<std::string> keys;
    std::shared_lock lock(mutex_);
    for (const auto& [key, entry] : entries_) {
        // A key shorter than the prefix compares unequal, and an empty prefix matches every live
        // entry.
        if (key.compare(0, prefix.size(), prefix) == 0 && live(entry, now)) keys.push_back(key);
    }
    return keys;
}

void MemoryCache::set(std::string_view key, Json value, std::chrono::milliseconds ttl) {
    const auto now = now_();
    Entry entry{std::make_shared<const Json>(std::move(value)), std::nullopt};
    if (ttl.count() > 0) entry.expires = now + ttl;
    std::unique_lock lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        entries_.emplace(std::string(key), std::move(entry));
    } else {
        it->second = std::move(entry);
    }
    // Overwrites count as writes too. If the last sweep kept 1000 entries, the next runs on the
    // 1000th write; if it kept 10, on the 256th.
    if (++writesSinceSweep_ >= std::max(kMinWritesBetweenSweeps, sizeAfterSweep_)) sweepLocked(now);
}

int64_t MemoryCache::increment(std::string_view key, int64_t by, std::chrono::milliseconds life,
                               CounterLife from) {
    const auto now = now_();
    std::unique_lock lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(std::string(key), Entry{}).first;
    Entry& entry = it->second;
    // The null test comes first because an entry just emplaced above has no value yet, though
    // live() accepts it for having no deadline.
    const bool counting = entry.value && live(entry, now) && entry.value->is_number_integer();
    const int64_t count = counting ? entry.value->get<int64_t>() + by : by;
    // Values are never changed in place (see getShared), so the count gets a value of its own.
    entry.value = std::make_shared<const Json>(count);
    // With a life of 60 s and increments at 0 s and 50 s, FromFirst ends the count at 60 s and
    // FromLast at 110 s. Under FromFirst, a live integer stored by set() without a lifetime stays
    // without one.
    if (!counting || from == CounterLife::FromLast) entry.expires = now + life;
    if (++writesSinceSweep_ >= std::max(kMinWritesBetweenSweeps, sizeAfterSweep_)) sweepLocked(now);
    return count;
}

bool MemoryCache::remove(std::string_view key) {
    const auto now = now_();
    std::unique_lock lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    // Read before the erase, which invalidates the iterator. An expired entry is erased as well
    // but reported as false.
    const bool wasLive = live(it->second, now);
    entries_.erase(it);
    return wasLive;
}

void MemoryCache::removeMany(const std::vector<std::string>& keys) {
    std::unique_lock lock(mutex_);
    for (const std::string& key : keys) entries_.erase(key);
}

void MemoryCache::purgeExpired() {
    const auto now = now_();
    std::unique_lock lock(mutex_);
    sweepLocked(now);
}

size_t MemoryCache::storedCount() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
}

void MemoryCache::dropExpired(std::string_view key) const {
    // Checked again under the exclusive lock: another thread may have stored a fresh value meanwhile.
    const auto now = now_();
    std::unique_lock lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end() && !live(it->second, now)) entries_.erase(it);
}

// The caller must hold the mutex exclusively. The number of survivors becomes the write threshold
// for the next sweep.
void MemoryCache::sweepLocked(Clock::time_point now) {
    writesSinceSweep_ = 0;
    std::erase_if(entries_, [&](const auto& item) { return !live(item.second, now); });
    sizeAfterSweep_ = entries_.size();
}

}  // namespace velmo::cache
