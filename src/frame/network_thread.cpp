/*
 * Each thread has its own flag, which mayBlock() tests; a scope restores the value it found, so
 * nested scopes unwind correctly.
 */
#include "frame/network_thread.hpp"

namespace velmo::frame {

namespace {

thread_local bool inNetworkScope = false;

}  // namespace

void mayBlock() {
    if (inNetworkScope) throw WouldBlock{};
}

bool onNetworkThread() { return inNetworkScope; }

NetworkThreadScope::NetworkThreadScope() : outer_(inNetworkScope) { inNetworkScope = true; }

NetworkThreadScope::~NetworkThreadScope() { inNetworkScope = outer_; }

}  // namespace velmo::frame
