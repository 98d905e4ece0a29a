/*
 * Resolves batches of client addresses to place texts, with one mutex guarding the cache and the
 * failure state. lookup() splits a batch into cached answers and misses under the lock, then runs
 * ask() for the misses on several threads without it. store() caches what they found before
 * lookup() hands it out.
 */
#include "audit/place_lookup.hpp"

#include <algorithm>
#include <thread>
#include <unordered_set>

#include "frame/log.hpp"

namespace velmo::audit {

PlaceLookup::PlaceLookup(audit::IpLocationSettings location, size_t capacity, std::chrono::seconds ttl)
    : location_(std::move(location)), capacity_(capacity == 0 ? 1 : capacity), ttl_(ttl) {}

// The caller holds mutex_, which guards skipUntil_; cacheOnly_ is atomic and needs no lock.
bool PlaceLookup::serviceUsable(Clock::time_point now) const {
    return !cacheOnly_.load() && now >= skipUntil_;
}

std::unordered_map<std::string, std::string> PlaceLookup::lookup(const std::vector<std::string>& addresses) {
    std::unordered_map<std::string, std::string> out;
    std::vector<std::string> misses;
    {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        const bool usable = serviceUsable(now);
        std::unordered_set<std::string> seen;
        for (const auto& address : addresses) {
            if (!seen.insert(address).second) continue;
            auto it = cache_.find(address);
            if (it != cache_.end() && it->second.expires > now) {
                out.emplace(address, it->second.place);
            } else if (usable || audit::getCityByIp({}, address) != "") {
                misses.push_back(address);  // the local addresses need no service
            } else {
                // Not cached, so the address is tried again once the service may be asked.
                out.emplace(address, std::string());
            }
        }
    }
    if (misses.empty()) return out;

    std::vector<std::string> places(misses.size());
    std::atomic<size_t> next{0};
    // The shared counter gives each index to one thread, so the writes to `places` need no lock.
    auto worker = [&] {
        for (size_t i = next++; i < misses.size(); i = next++) places[i] = ask(misses[i]);
    };
    const size_t parallel = std::min(kMaxParallel, misses.size());
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too: 20 misses start 7 threads, a single miss
    // none.
    for (size_t i = 1; i < parallel; ++i) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
    // Must come before the loop below, which moves the texts out of `places`.
    store(misses, places);
    for (size_t i = 0; i < misses.size(); ++i) out.emplace(misses[i], std::move(places[i]));
    return out;
}

std::string PlaceLookup::ask(const std::string& address) {
    if (const std::string local = audit::getCityByIp({}, address); !local.empty()) return local;
    {
        std::lock_guard lock(mutex_);
        // Checked again because another request may have started the pause since lookup() sorted
        // the addresses.
        if (!serviceUsable(Clock::now())) return {};
        ++serviceLookups_;
    }
    // Waits without holding mutex_, so cached answers stay available to other calls meanwhile.
    requests_.acquire();
    auto place = audit::lookupCityByIp(location_, address, &cacheOnly_);
    requests_.release();
    std::lock_guard lock(mutex_);
    if (place) {
        failuresInRow_ = 0;
        return std::move(*place);
    }
    // Failures after cacheOnly() do not count, and late ones from requests already under way do
    // not extend a running pause.
    if (!cacheOnly_.load() && ++failuresInRow_ >= kFailuresToSkip && Clock::now() >= skipUntil_) {
        skipUntil_ = Clock::now() + kSkipFor;
        VLOG_WARN("IP location service failed {} times in a row: not asked for {} s, places stay empty",
                  failuresInRow_, kSkipFor.count());
        failuresInRow_ = 0;
    }
    return {};
}

void PlaceLookup::store(const std::vector<std::string>& addresses, std::vector<std::string>& places) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (cache_.size() + addresses.size() > capacity_) {
        std::erase_if(cache_, [&](const auto& entry) { return entry.second.expires <= now; });
        // If dropping expired entries is not enough, everything goes: with capacity 4096, 4000
        // live entries and 100 new addresses clear the cache.
        if (cache_.size() + addresses.size() > capacity_) cache_.clear();
    }
    // The second bound keeps a batch larger than the capacity from overfilling the cache.
    for (size_t i = 0; i < addresses.size() && i < capacity_; ++i) {
        // With the default 600 s, an empty place is retried after 60 s.
        const auto life = places[i].empty() ? ttl_ / 10 : ttl_;
        cache_[addresses[i]] = Cached{places[i], now + life};
    }
}

void PlaceLookup::cacheOnly() { cacheOnly_ = true; }

size_t PlaceLookup::serviceLookups() const {
    std::lock_guard lock(mutex_);
    return serviceLookups_;
}

size_t PlaceLookup::cached() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

}  // namespace velmo::audit
