#pragma once
// The embedded API description under /swagger: a browsing page and swagger.json.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/config.hpp"
#include "frame/json.hpp"
#include "frame/router.hpp"

namespace velmo::frame {

struct SwaggerSettings {
    std::string title;     ///< replaces info.title when set
    std::string host;      ///< written as "host" when set; otherwise the request's Host header
    std::string basePath;  ///< written as "basePath" when set; otherwise "/"
    std::string user;      ///< with `pass`: the page asks for basic authentication
    std::string pass;

    static SwaggerSettings fromConfig(const Config& config);
};

/// Parses the embedded description; throws std::runtime_error with the parser's text when it is not JSON.
Json loadPackedDescription();

/// True for a path that needs no token.
using TokenFreeTest = std::function<bool(std::string_view path)>;

/// The description of `routes` on top of `base` (the embedded file): its "paths" are replaced by one
/// operation per route (an ANY route is written as "post" with "x-anyMethod": true) carrying the
/// route's parameters (query parameters for GET and DELETE, one JSON body for the others) with type,
/// required flag, rules and validation messages; the summary, description, tags and responses of an
/// operation the base has for the same path and method are kept. Every operation needs the Bearer
/// token (securityDefinitions "Bearer") except those whose path `tokenFree` accepts ("security": []).
Json describeRoutes(const Json& base, const std::vector<RouteInfo>& routes, const TokenFreeTest& tokenFree);

/// Binds the before-serve hook on /swagger/* that answers the page and the description; the
/// description is generated from the routes bound so far (describeRoutes).
void installSwagger(Router& router, Json description, SwaggerSettings settings,
                    const TokenFreeTest& tokenFree);

}  // namespace velmo::frame
