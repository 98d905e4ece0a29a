#pragma once
// Places of client addresses for log rows: a small cache by address in front of the location service,
// and the misses of one batch looked up at the same time, so a slow service costs a batch one lookup
// time, not one per address.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "audit/ip_location.hpp"

namespace velmo::audit {

class PlaceLookup {
  public:
    /// Asks the service of `location`; keeps at most `capacity` places, each for `ttl` (a failed lookup,
    /// the empty place, for a tenth of it).
    explicit PlaceLookup(audit::IpLocationSettings location, size_t capacity = 4096,
                         std::chrono::seconds ttl = std::chrono::minutes(10));

    /// The place of each address (as getCityByIp gives it), by address; lookups of the misses run in
    /// parallel on up to `kMaxParallel` threads.
    std::unordered_map<std::string, std::string> lookup(const std::vector<std::string>& addresses);
    /// Addresses looked up (cache misses) so far.
    size_t serviceLookups() const;

    static constexpr size_t kMaxParallel = 16;

  private:
    using Clock = std::chrono::steady_clock;
    struct Cached {
        std::string place;
        Clock::time_point expires;
    };

    audit::IpLocationSettings location_;
    size_t capacity_;
    std::chrono::seconds ttl_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Cached> cache_;
    size_t serviceLookups_ = 0;
};

}  // namespace velmo::audit
