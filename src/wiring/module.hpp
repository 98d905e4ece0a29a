#pragma once
// What a module of the server declares: how it builds its parts, which routes it binds, and what it
// does when the server starts and stops. boot/modules.cpp lists every module, one line each, in
// start-up order; the application walks that list for each step below, so a module is added in its own
// folder (its module.cpp) and on that one line.
//
// The steps, each run for every module in the list's order:
//   build   before the log is set up: the module's services, from the settings and from the parts of
//           the modules before it (Parts::get); it adds its own (Parts::make). The steps of the signed-in
//           groups (frame::SignedInSteps, a part from the start) are filled in by the modules they
//           belong to.
//   report  once the log is set up: the module's start-up lines, the queues /readyz watches and the
//           figures /metrics shows; any module's parts may be used from here on.
//   bind    the module's handlers (kept as parts) and its routes, hooks and files.
//   start   just before the server takes requests.
//   stop    once the server has stopped taking requests: what the module still holds is written or
//           handed over by the deadlines; returns the queued rows it could not write.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "frame/http_server.hpp"
#include "frame/router.hpp"
#include "wiring/parts.hpp"

namespace velmo::wiring {

/// Where a module binds.
struct Routes {
    frame::Router& router;   ///< hooks, the files it serves, the global middleware
    frame::Group system;     ///< "/system", behind the signed-in steps
    frame::Group root;       ///< "/", without middleware
    frame::Router& metrics;  ///< the router /metrics is served on (its own listener's or `router`)
    const frame::ServerSettings& server;  ///< the server's settings (body limits, the metrics switch)
};

/// The deadlines of a stop, within server.StopTimeoutMs.
struct StopDeadlines {
    std::chrono::steady_clock::time_point queues;  ///< queued work is done or set aside (spooled) by now
    std::chrono::steady_clock::time_point writes;  ///< writes under way end (or are set aside) by now
    std::chrono::steady_clock::time_point
        end;  ///< the stop is over: a commit already sent is waited for until then
};

struct Module {
    std::string_view name;
    std::function<void(Parts&)> build;
    std::function<void(Parts&)> report;
    std::function<void(Parts&, const Routes&)> bind;
    std::function<void(Parts&)> start;
    std::function<uint64_t(Parts&, const StopDeadlines&)> stop;
};

/// A module of routes alone: `bind` binds them into the sub-group `group` of "/system" (a plain table's
/// routes, which build their table access and service from its declaration).
Module routesIn(std::string_view name, std::string_view group, void (*bind)(const frame::Group& group));

}  // namespace velmo::wiring
