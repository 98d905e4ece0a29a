#pragma once
// The embedded API description under /swagger: a browsing page and swagger.json.

#include <string>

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

/// Binds the before-serve hook on /swagger/* that answers the page and the description.
void installSwagger(Router& router, Json description, SwaggerSettings settings);

}  // namespace velmo::frame
