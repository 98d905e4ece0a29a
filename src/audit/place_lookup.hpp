#pragma once
// Places of client addresses for the log rows, shared by both logs: a cache by address (each place for
// a lifetime, at most `capacity` of them) in front of the location service; the misses of one call looked
// up at the same time, with at most kMaxParallel service requests under way in the whole process, each
// within the service's own timeout. A service that failed kFailuresToSkip times in a row is not asked for
// kSkipFor: its places stay empty meanwhile. A slow or dead service so delays a batch by at most one
// timeout and then by nothing, and never delays more than the place text.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <semaphore>
#include <string>
#include <unordered_map>
#include <vector>

#include "audit/ip_location.hpp"

namespace velmo::audit {

class PlaceLookup {
  public:
    using Clock = std::chrono::steady_clock;

    /// Asks the service of `location`; keeps at most `capacity` places, each for `ttl` (an empty place,
    /// for a tenth of it).
    explicit PlaceLookup(audit::IpLocationSettings location, size_t capacity = 4096,
                         std::chrono::seconds ttl = std::chrono::minutes(10));

    /// The place of each address (as getCityByIp gives it, "" when the service failed), by address.
    std::unordered_map<std::string, std::string> lookup(const std::vector<std::string>& addresses);
    /// From now on only cached places are given and requests under way are abandoned (at a stop).
    void cacheOnly();
    /// Addresses sent to the service so far.
    size_t serviceLookups() const;
    /// Places cached now.
    size_t cached() const;

    static constexpr size_t kMaxParallel = 8;
    static constexpr int kFailuresToSkip = 3;
    static constexpr std::chrono::seconds kSkipFor{30};

  private:
    struct Cached {
        std::string place;
        Clock::time_point expires;
    };

    /// Whether the service may be asked now.
    bool serviceUsable(Clock::time_point now) const;
    /// Asks the service for one address; "" when it failed (counted towards skipping it).
    std::string ask(const std::string& address);
    void store(const std::vector<std::string>& addresses, std::vector<std::string>& places);

    audit::IpLocationSettings location_;
    size_t capacity_;
    std::chrono::seconds ttl_;
    std::atomic<bool> cacheOnly_{false};
    std::counting_semaphore<kMaxParallel> requests_{kMaxParallel};
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Cached> cache_;
    size_t serviceLookups_ = 0;
    int failuresInRow_ = 0;
    Clock::time_point skipUntil_{};
};

}  // namespace velmo::audit
