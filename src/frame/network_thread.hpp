#pragma once
// Requests that never wait run on the network thread that read them, without a hand-off to a worker and
// back (two thread wake-ups per request). A route may also be tried there first (Group::networkFirst):
// code that can wait - for a pooled database or Redis connection, an outside service, room in a full
// queue - calls mayBlock() before it waits, which on a network thread throws WouldBlock; the server then
// starts the request anew on a worker. What such a route does before its first wait must therefore be
// safe to do twice: reading sessions, rules and cached values is; consuming a captcha answer is not.

namespace velmo::frame {

/// Thrown by mayBlock() on a network thread. Not a std::exception, so that no catch of std::exception
/// along the way takes it for a failure.
struct WouldBlock {};

/// Throws WouldBlock when the calling thread runs a request on a network thread (NetworkThreadScope).
void mayBlock();

/// Whether the calling thread runs a request on a network thread now.
bool onNetworkThread();

/// Marks the calling thread as running a request on a network thread for the scope's lifetime.
class NetworkThreadScope {
  public:
    NetworkThreadScope();
    ~NetworkThreadScope();
    NetworkThreadScope(const NetworkThreadScope&) = delete;
    NetworkThreadScope& operator=(const NetworkThreadScope&) = delete;

  private:
    bool outer_;
};

}  // namespace velmo::frame
