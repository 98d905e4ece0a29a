#pragma once
// Cross-origin headers: added to every routed reply, and to uploaded files by a before-serve hook.

#include "frame/request.hpp"
#include "frame/router.hpp"

namespace velmo::frame {

/// Sets the cross-origin reply headers derived from the request's Origin, Referer and
/// Access-Control-Request-Headers.
void applyCorsHeaders(const Request& request, Reply& reply);

/// The global middleware: adds the headers, answers a preflight OPTIONS request (any letter case) with an
/// empty 200 and stops it; everything else continues.
void corsMiddleware(Request& request, Chain& next);

}  // namespace velmo::frame
