/*
 * Calls a server in a loop from a background thread to measure how it serves. The constructor
 * starts the loop; each round makes one blocking request, times it and updates the counters, and
 * stop() sets a flag and joins. The counters are atomic, while the slowest time is guarded by
 * mutex_.
 */
#include "support/call_stream.hpp"

#include <algorithm>

namespace velmo::test {

CallStream::CallStream(uint16_t port, std::function<std::string(int)> target, HeaderList headers)
    : port_(port), target_(std::move(target)), headers_(std::move(headers)), thread_([this] { run(); }) {}

CallStream::~CallStream() { stop(); }

void CallStream::stop() {
    // The flag is read between calls, so the join waits for a request under way. joinable() lets
    // the destructor run this again after an explicit stop().
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

std::chrono::milliseconds CallStream::slowest() const {
    std::lock_guard lock(mutex_);
    return slowest_;
}

void CallStream::run() {
    HttpClient client(port_, std::chrono::seconds(30));
    for (int i = 0; !stopping_.load(); ++i) {
        const auto started = std::chrono::steady_clock::now();
        bool ok = false;
        try {
            ok = client.request("GET", target_(i), "", headers_).status == 200;
        } catch (const std::exception&) {
            ok = false;
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        {
            std::lock_guard lock(mutex_);
            // Failed calls count here too, so a timeout shows up as a slow call.
            slowest_ = std::max(slowest_, took);
        }
        if (ok) {
            ++calls_;
        } else {
            ++failures_;
        }
    }
}

}  // namespace velmo::test
