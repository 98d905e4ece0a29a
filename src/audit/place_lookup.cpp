#include "audit/place_lookup.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_set>

namespace velmo::audit {

PlaceLookup::PlaceLookup(audit::IpLocationSettings location, size_t capacity, std::chrono::seconds ttl)
    : location_(std::move(location)), capacity_(capacity == 0 ? 1 : capacity), ttl_(ttl) {}

std::unordered_map<std::string, std::string> PlaceLookup::lookup(const std::vector<std::string>& addresses) {
    std::unordered_map<std::string, std::string> out;
    std::vector<std::string> misses;
    const auto now = Clock::now();
    {
        std::lock_guard lock(mutex_);
        std::unordered_set<std::string> seen;
        for (const auto& address : addresses) {
            if (!seen.insert(address).second) continue;
            auto it = cache_.find(address);
            if (it != cache_.end() && it->second.expires > now) {
                out.emplace(address, it->second.place);
            } else {
                misses.push_back(address);
            }
        }
        serviceLookups_ += misses.size();
    }
    if (misses.empty()) return out;

    std::vector<std::string> places(misses.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < misses.size(); i = next++)
            places[i] = audit::getCityByIp(location_, misses[i]);
    };
    const size_t parallel = std::min(kMaxParallel, misses.size());
    std::vector<std::thread> threads;
    for (size_t i = 1; i < parallel; ++i) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();

    std::lock_guard lock(mutex_);
    const auto stored = Clock::now();
    if (cache_.size() + misses.size() > capacity_) {
        std::erase_if(cache_, [&](const auto& entry) { return entry.second.expires <= stored; });
        if (cache_.size() + misses.size() > capacity_) cache_.clear();
    }
    for (size_t i = 0; i < misses.size(); ++i) {
        const auto life = places[i].empty() ? ttl_ / 10 : ttl_;
        cache_[misses[i]] = Cached{places[i], stored + life};
        out.emplace(misses[i], std::move(places[i]));
    }
    return out;
}

size_t PlaceLookup::serviceLookups() const {
    std::lock_guard lock(mutex_);
    return serviceLookups_;
}

}  // namespace velmo::audit
