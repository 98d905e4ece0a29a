#pragma once
// The API description under /swagger: a browsing page, swagger.json (Swagger 2.0) and openapi.json
// (OpenAPI 3.0), both generated from the route table on top of the embedded file.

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

/// The text at the head of both descriptions: every reply is HTTP 200 with the envelope.
extern const char* const kEnvelopeNote;

/// The Swagger 2.0 description of `routes` on top of `base` (the embedded file). Its "paths" are
/// replaced by one operation per route (an ANY route is written as "post" with "x-anyMethod": true),
/// each with an operationId, the route's parameters (query parameters for GET and DELETE, one JSON body
/// for the others, form fields for uploads) whose validation rules appear as JSON Schema keywords with
/// their messages ("x-message"), an example for each required one, and its reply: the envelope
/// "Envelope" with the route's own data. Summary, description and tags of an operation the base has
/// for the same path and method are kept, and so are its definitions. Every operation needs the Bearer
/// token (securityDefinitions "Bearer") except those whose path `tokenFree` accepts ("security": []).
Json describeRoutes(const Json& base, const std::vector<RouteInfo>& routes, const TokenFreeTest& tokenFree);

/// The same description in OpenAPI 3.0, with an HTTP bearer scheme and each reply as one of the route's
/// success envelope and the failure envelope.
Json describeRoutesOpenApi(const Json& base, const std::vector<RouteInfo>& routes,
                           const TokenFreeTest& tokenFree);

/// Binds the before-serve hook on /swagger/* that answers the page and both descriptions, generated
/// from the routes bound so far, with the cross-origin headers of every other reply.
void installSwagger(Router& router, Json description, SwaggerSettings settings,
                    const TokenFreeTest& tokenFree);

}  // namespace velmo::frame
